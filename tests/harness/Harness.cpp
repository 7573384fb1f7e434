/*
 * Runs a whole app inside a test: the constructor builds a runtime on a throwaway folder, and the
 * other methods look nodes up by path, feed input and step frames of a fixed length. Input goes
 * into the scene's input object, and a frame is then stepped so that the app reacts before the
 * call returns. Calls that run app code first enter this harness's app through InApp, so several
 * harnesses can take turns in one process. Impossible requests, such as a missing node or a
 * covered tap target, throw with a message naming the path.
 */
#include "Harness.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/TextInput.h"

namespace platform {

namespace {

std::filesystem::path MakeTemporaryFolder() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "moonfold-harness-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("harness: cannot make a temporary folder");
    return pattern;
}

std::string Describe(const Node* node) {
    return node ? "'" + node->Path() + "'" : "nothing";
}

}  // namespace

// A block in this harness's app. A reload inside it replaces the scene (and so the app state): when the
// harness's app was the current one before, its new scene is current afterwards.
class Harness::InApp {
  public:
    explicit InApp(Harness& harness)
        : harness_(harness),
          wasCurrent_(&base::AppContext::Current() == &harness.GetScene().Context()),
          scope_(std::make_unique<base::AppContext::Scope>(harness.GetScene().Context())) {}
    ~InApp() {
        // Leaving the scope comes first: it undoes the constructor's switch, and MakeCurrent then
        // has the last word. In the other order the scope would override the reloaded scene.
        scope_.reset();
        if (wasCurrent_) harness_.GetScene().MakeCurrent();
    }
    InApp(const InApp&) = delete;
    InApp& operator=(const InApp&) = delete;

  private:
    Harness& harness_;
    // Declared before scope_ because members initialise in declaration order: the question must be
    // asked before the scope makes this app current.
    bool wasCurrent_;
    std::unique_ptr<base::AppContext::Scope> scope_;
};

Harness::Harness(SceneBuilder builder, Options options) : options_(std::move(options)) {
    auto profile = Device::Profile::Named(options_.device);
    // Checked before the folder is made, so an unknown device name leaves nothing on disk.
    if (!profile) throw std::runtime_error("harness: unknown device '" + options_.device + "'");
    folder_ = MakeTemporaryFolder();
    RuntimeOptions runtime;
    runtime.headless = !options_.window;
    // Override priority beats an SDL_AUDIODRIVER environment variable, and the hint has to be set
    // before the runtime starts. A windowed run thus stays silent.
    if (options_.window) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    runtime.device = *profile;
    runtime.simulatedDevice = options_.device != "desktop";
    runtime.language = options_.language;
    runtime.seed = options_.seed;
    runtime.dataFolder = folder_ / "data";
    runtime.cacheFolder = folder_ / "cache";
    runtime.audio = options_.audio;
    runtime_ = std::make_unique<Runtime>(std::move(runtime));
    runtime_->Load(std::move(builder));
    runtime_->Step(0);  // the first frame: start calls, the first layout and draw
    // Lets a test use the app's state directly after construction. With two harnesses, the one
    // built last is current.
    MakeCurrent();
}

Harness::~Harness() {
    // The runtime ends while its data and cache folders still exist; only then are they deleted.
    runtime_.reset();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void Harness::Run(const std::function<void()>& code) {
    InApp app(*this);
    code();
}

void Harness::MakeCurrent() {
    GetScene().MakeCurrent();
}

Scene& Harness::GetScene() {
    return runtime_->GetScene();
}

Services& Harness::GetServices() {
    return runtime_->GetServices();
}

Node* Harness::TryFind(std::string_view path) const {
    return runtime_->GetScene().Find(path);
}

Node& Harness::Find(std::string_view path) const {
    if (Node* node = TryFind(path)) return *node;
    // Name the deepest part of the path that does exist.
    std::string found;
    std::string_view rest = path;
    // Grows the path one part at a time: for 'Screens/Frame/Missing' it finds 'Screens', then
    // 'Screens/Frame', and stops at the third, so the message says how far the path held.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string next = found.empty() ? std::string(rest.substr(0, slash))
                                               : found + "/" + std::string(rest.substr(0, slash));
        if (!TryFind(next)) break;
        found = next;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    throw std::runtime_error(
        "harness: no node at '" + std::string(path) + "'" +
        (found.empty() ? std::string(" (not even its first part)") : " (found up to '" + found + "')"));
}

bool Harness::IsShown(std::string_view path) const {
    const Node* node = TryFind(path);
    return node && node->ActiveInHierarchy();
}

std::string Harness::Label(std::string_view path) const {
    Node& node = Find(path);
    auto* text = node.GetComponentInChildren<Text>(true);
    if (!text) throw std::runtime_error("harness: no label at or below '" + std::string(path) + "'");
    return text->GetText();
}

std::string Harness::PlainLabel(std::string_view path) const {
    Node& node = Find(path);
    auto* text = node.GetComponentInChildren<Text>(true);
    if (!text) throw std::runtime_error("harness: no label at or below '" + std::string(path) + "'");
    return text->PlainText();
}

void Harness::Tap(std::string_view path) {
    InApp app(*this);
    Node& node = Find(path);
    if (!node.ActiveInHierarchy())
        throw std::runtime_error("harness: cannot tap '" + std::string(path) + "': it is hidden");
    // Changes made since the last frame may have moved the node, so the layout is brought up to
    // date before its centre is taken.
    GetScene().RunLayout();
    const Vec2 center = node.CanvasCenter();
    Node* hit = GetScene().HitTest(center);
    bool reaches = false;
    // Climbs from the hit node to the root. A hit on nothing skips the loop and is refused below.
    for (Node* n = hit; n; n = n->Parent()) reaches = reaches || n == &node;
    // A hit on a child of the node (its caption, say) still reaches it; a hit elsewhere does not.
    if (!reaches) {
        throw std::runtime_error("harness: a tap on '" + std::string(path) + "' would reach " +
                                 Describe(hit) + " instead");
    }
    TapAt(center);
}

void Harness::TapAt(Vec2 p) {
    InApp app(*this);
    Input& input = GetScene().GetInput();
    input.PointerDown(p);
    Frames(1);
    // The input is fetched anew because the frame in between may have reloaded the scene, which
    // would leave the earlier reference dangling.
    GetScene().GetInput().PointerUp(p);
    Frames(1);
}

// Unlike Tap, this does not check that the node is shown or uncovered: whatever lies at its centre
// gets the press.
void Harness::Drag(std::string_view path, Vec2 by, float seconds) {
    InApp app(*this);
    Node& node = Find(path);
    GetScene().RunLayout();
    DragAt(node.CanvasCenter(), by, seconds);
}

void Harness::DragAt(Vec2 from, Vec2 by, float seconds) {
    InApp app(*this);
    // At least two moves, even for zero seconds. One second at 0.25 s a frame gives 4 moves, at
    // 1/4, 2/4, 3/4 and the full distance, plus a frame each for press and release.
    const int steps = std::max(2, static_cast<int>(seconds / options_.frameSeconds));
    GetScene().GetInput().PointerDown(from);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
        GetScene().GetInput().PointerMove(from + by * (static_cast<float>(i) / static_cast<float>(steps)));
        Frames(1);
    }
    GetScene().GetInput().PointerUp(from + by);
    Frames(1);
}

void Harness::Type(std::string_view path, std::string_view text) {
    InApp app(*this);
    Node& node = Find(path);
    auto* field = node.GetComponent<TextInput>();
    if (!field) throw std::runtime_error("harness: '" + std::string(path) + "' is not a text field");
    if (!field->IsFocused()) Tap(path);
    if (!field->IsFocused())
        throw std::runtime_error("harness: the text field '" + std::string(path) + "' took no focus");
    // The text goes to the scene's input rather than to the field, which is why focus is made sure
    // of first.
    GetScene().GetInput().TextEntered(text);
    Frames(1);
}

void Harness::Compose(std::string_view text) {
    InApp app(*this);
    GetScene().GetInput().TextComposition(text);
    Frames(1);
}

void Harness::PressKey(Input::Key key) {
    InApp app(*this);
    GetScene().GetInput().KeyPressed(key);
    Frames(1);
}

// Steps no frame, unlike the input calls above; the caller runs Frames afterwards.
void Harness::PushEvent(const SDL_Event& event) {
    runtime_->PushEvent(event);
}

// Returns how many steps drew, which can be fewer than the count asked for.
int Harness::Frames(int count) {
    InApp app(*this);
    int drawn = 0;
    for (int i = 0; i < count; ++i) drawn += runtime_->Step(options_.frameSeconds) ? 1 : 0;
    return drawn;
}

int Harness::Advance(float seconds) {
    InApp app(*this);
    // The small margin absorbs rounding: if ten steps of 0.1 added up to 0.99999999, a plain
    // comparison with 1 would run an eleventh.
    const double end = GetScene().Time() + seconds - 1e-6;
    int drawn = 0;
    while (GetScene().Time() < end) drawn += Frames(1);
    return drawn;
}

bool Harness::AdvanceUntil(const std::function<bool()>& done, float timeoutSeconds) {
    InApp app(*this);
    const double end = GetScene().Time() + timeoutSeconds;
    // The condition is tested before the time, so one that comes true on the very last frame still
    // counts, and one already true costs no frame.
    while (!done()) {
        if (GetScene().Time() >= end) return false;
        Frames(1);
    }
    return true;
}

bool Harness::AdvanceUntilAnswered(const std::function<bool()>& done, const std::function<void()>& alongside,
                                   float timeoutSeconds) {
    // The timeout counts scene time, while the sleep gives real time to whatever answers from
    // outside. With 0.02 s frames, a 10 s timeout is about 500 rounds, so at least half a second
    // of real waiting.
    return AdvanceUntil(
        [&] {
            if (alongside) alongside();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        },
        timeoutSeconds);
}

void Harness::SavePng(const std::filesystem::path& file) {
    InApp app(*this);
    if (!runtime_->SavePng(file)) throw std::runtime_error("harness: could not save " + file.string());
}

}  // namespace platform
