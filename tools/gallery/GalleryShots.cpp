// The gallery's screenshots: each page, and the dialog while opening, open, closing and after it closed.
#include "Gallery.h"
#include "Shots.h"
#include "platform/widgets/TextInput.h"

namespace {

using platform::Harness;

// Registers a shot for each gallery page and four more that follow the dialog through its life. A
// page shot taps the page's tab, runs its optional extra steps and lets two frames pass before the
// picture is taken. The dialog shots share one opening sequence and differ in what they do and how
// long they wait after it. Each shot builds the gallery anew, so its steps have to start from the
// Text page.
std::string TabPath(gallery::Page page) {
    return std::string(gallery::paths::Tabs) + "/" + std::string(gallery::PageName(page));
}

// The shot's name is the page name in lower case after a prefix, so Page::Controls gives
// "gallery-controls". `then` moves into the stored function, which runs long after this call has
// returned.
screenshots::Shot PageShot(gallery::Page page, std::function<void(Harness&)> then = {}) {
    std::string name = "gallery-" + std::string(gallery::PageName(page));
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast
    // to unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return {name, gallery::Build, [page, then = std::move(then)](Harness& app) {
                app.Tap(TabPath(page));
                // Pages without extra steps leave `then` empty, and calling an empty std::function
                // would throw.
                if (then) then(app);
                app.Frames(2);
            }};
}

void OpenDialog(Harness& app) {
    // The button that opens the dialog sits on the Controls page, so that page must be on show
    // first.
    app.Tap(TabPath(gallery::Page::Controls));
    app.Tap(gallery::paths::OpenDialogButton);
}

}  // namespace

MOONFOLD_SCREENSHOTS(GalleryShots) {
    using gallery::Page;
    screenshots::Add(PageShot(Page::Text));
    screenshots::Add(PageShot(Page::Controls, [](Harness& app) {
        app.Tap(gallery::paths::ClickButton);
        app.Tap(gallery::paths::ClickButton);
        app.Tap(gallery::paths::ClickButton);
        app.Type(gallery::paths::RoomField, "12ab345");  // digits only, four at most
        // Hold a press on one button, then type into the name field with an uncommitted composition.
        app.GetScene().RunLayout();
        // No release follows, so the press still holds when the picture is taken.
        app.GetScene().GetInput().PointerDown(app.Find(gallery::paths::PressedButton).CanvasCenter());
        app.Frames(1);
        app.Find(gallery::paths::NameField).GetComponent<platform::TextInput>()->Focus();
        app.Type(gallery::paths::NameField, "月見");
        app.Compose("だんご");
    }));
    screenshots::Add(PageShot(Page::Layout, [](Harness& app) {
        app.Drag(gallery::paths::ScrollView, {0, 260}, 0.4f);
        app.Advance(2);  // the glide after the flick settles
    }));
    screenshots::Add(PageShot(Page::Pictures));
    screenshots::Add(PageShot(Page::Board));
    screenshots::Add(PageShot(Page::Motion, [](Harness& app) {
        app.Tap(gallery::paths::GaugeButton);
        app.Advance(0.3f);  // half way through the count
    }));
    screenshots::Add({"gallery-dialog-opening", gallery::Build, [](Harness& app) {
                          OpenDialog(app);
                          app.Frames(4);
                      }});
    screenshots::Add({"gallery-dialog", gallery::Build, [](Harness& app) {
                          OpenDialog(app);
                          app.Advance(0.5f);
                      }});
    screenshots::Add({"gallery-dialog-closing", gallery::Build, [](Harness& app) {
                          OpenDialog(app);
                          // This is the same wait as in "gallery-dialog", so OK is tapped on an
                          // open dialog and the next four frames belong to its closing.
                          app.Advance(0.5f);
                          app.Tap(gallery::paths::DialogOk);
                          app.Frames(4);
                      }});
    screenshots::Add({"gallery-dialog-closed", gallery::Build, [](Harness& app) {
                          OpenDialog(app);
                          app.Advance(0.5f);
                          app.Tap(gallery::paths::DialogOk);
                          app.Advance(0.5f);
                      }});
}
