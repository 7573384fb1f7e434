/*
 * Moves the app from one screen to another and sends the back key to whatever is on top.
 * ChangeView goes through Instance() and does nothing without a manager; Switch then does the work
 * on the shared _currentView, _lastView and _viewOrder. The old screen's Close and the new one's
 * Open both run before OnChangeView, so its listener sees a finished change.
 */
#include "shell/ViewManager.h"

#include <spdlog/spdlog.h>

#include "platform/Scene.h"
#include "platform/widgets/Button.h"

#include "shell/AdEvent.h"
#include "shell/AppManager.h"
#include "shell/DeviceKind.h"
#include "shell/ModalManager.h"
#include "shell/SceneUtils.h"

namespace {
// Worked out afresh on each call, so the getters follow a banner flag at once while the wrapper
// waits for SetMargin.
ScreenMargins Margins() {
    return ScreenMargins::For(AppManager::Device(), ViewManager::TopBannerIsOn,
                              ViewManager::BottomBannerIsOn);
}
}  // namespace

void ViewManager::OnCreateInstance() {
    SetMargin();
    for (IView* view : InterfaceUtils::FindObjectOfInterfaces<IView>()) viewList.push_back(view);
    // Switch hides only the screen it leaves, so all of them must be hidden before the title
    // opens.
    for (IView* view : viewList) view->origin().SetActive(false);
    ChangeView(Const::View::Title);
    backKeyHandler_ = GetScene().GetInput().onBack.Add([] { OnBackKey(); });
}

void ViewManager::OnDestroy() {
    if (backKeyHandler_) GetScene().GetInput().onBack.Remove(backKeyHandler_);
    backKeyHandler_ = 0;
}

void ViewManager::OnBackKey() {
    if (AdEvent::FullScreenIsUp) return;  // closed by its own button
    if (ModalManager::Exists() && ModalManager::IsOpened()) {
        ModalManager::_modalList->back()->Dismiss();
        return;
    }
    ViewManager* manager = Instance();
    if (!manager || !manager->_currentView) return;
    if (platform::Button* back = manager->_currentView->BackControl()) back->Click();
}

void ViewManager::ChangeView(Const::View nextView, bool fromBackButton) {
    if (ViewManager* manager = Instance()) manager->Switch(nextView, fromBackButton);
}

IView* ViewManager::FindView(Const::View view) const {
    for (IView* candidate : viewList) {
        if (candidate->viewType() == view) return candidate;
    }
    return nullptr;
}

void ViewManager::Switch(Const::View nextView, bool fromBackButton) {
    IView* next = FindView(nextView);
    if (!next) {
        spdlog::warn("ChangeView: no screen carries {}; staying on {}", Const::ToString(nextView),
                     _currentView ? Const::ToString(_currentView->viewType()) : "nothing");
        return;
    }
    // The visit order: a step back forgets the screen left, the title starts the order afresh.
    if (fromBackButton) {
        // From {Title, Result} a back switch leaves {Title}; nextView itself is not compared with
        // the order.
        if (!_viewOrder.empty()) _viewOrder.pop_back();
    } else {
        _viewOrder.push_back(nextView);
    }
    if (nextView == Const::View::Title) _viewOrder = {Const::View::Title};
    // The screen left becomes the last one, the next the current one.
    if (_currentView) _lastView = _currentView;
    // Set before Close and Open run, so their hooks already see the new screen as current.
    _currentView = next;
    // Old hidden, old closed, new shown, new opened.
    if (_lastView) {
        // A switch to the screen already shown has the same object on both sides: it is hidden and
        // closed, then shown and opened again, which works only in this order.
        _lastView->origin().SetActive(false);
        _lastView->Close();
    }
    _currentView->origin().SetActive(true);
    _currentView->Open();
    // Then those who follow the screens hear of the change.
    if (OnChangeView) OnChangeView();
}

const std::vector<Const::View>& ViewManager::ViewOrder() {
    // Outlives the call, since the function returns a reference.
    static const std::vector<Const::View> none;
    ViewManager* manager = Instance();
    return manager ? manager->_viewOrder : none;
}

float ViewManager::SideMargin() {
    return Margins().side;
}
float ViewManager::TopMargin() {
    return Margins().top;
}
float ViewManager::BottomMargin() {
    return Margins().bottom;
}

platform::Vec2 ViewManager::CanvasSize() {
    ViewManager* manager = Instance();
    return manager ? manager->GetNode().Size() : platform::Vec2{};
}

void ViewManager::SetMargin() {
    ViewManager* manager = Instance();
    if (!manager || !manager->wrapper) return;
    const ScreenMargins m = Margins();
    // Lower-left corner moves by (+side, +bottom), upper-right by (-side, -top).
    manager->wrapper->SetOffsets({m.side, m.bottom}, {-m.side, -m.top});
}
