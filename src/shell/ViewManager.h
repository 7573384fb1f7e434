#pragma once

#include <functional>
#include <vector>

#include "base/AppContext.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "shell/Const.h"
#include "shell/SingletonComponent.h"
#include "shell/View.h"

// Shows exactly one full screen at a time, keeps the order in which screens were visited, and insets the
// rectangle that holds all screens by the device's and the banners' margins.
//
// At creation it applies the margins, collects every active screen of the scene, hides them all and opens
// the title screen; so the player data must be loaded before it is created.
class ViewManager : public SingletonComponent<ViewManager> {
  public:
    // Switches to the first collected screen whose identifier is nextView: the old screen is hidden and
    // closed, then the new one shown and opened, then OnChangeView runs. A back switch drops the last
    // visit instead of adding one; a switch to the title restarts the visit order. An identifier no
    // collected screen carries is logged and changes nothing.
    static void ChangeView(Const::View nextView, bool fromBackButton = false);

    IView* CurrentView() const { return _currentView; }
    IView* LastView() const { return _lastView; }
    static const std::vector<Const::View>& ViewOrder();

    // Margins in canvas units, from the device kind and the banner flags.
    static float SideMargin();
    static float TopMargin();
    static float BottomMargin();
    // The width and height of the manager's own rectangle (the whole canvas).
    static platform::Vec2 CanvasSize();
    // Insets the wrapper inside its parent by the margins; call again after changing a banner flag.
    static void SetMargin();

    // Escape or a phone's back key: the top dialog takes it (see IModal::Dismiss), or else the screen's back
    // control is pressed; the title has none, so there it does nothing.
    static void OnBackKey();

    // The collected screen with this identifier, or null.
    IView* FindView(Const::View view) const;

    static inline base::AppField<std::function<void()>> OnChangeView;
    static inline base::AppField<bool> TopBannerIsOn{false};
    static inline base::AppField<bool> BottomBannerIsOn{false};

    IView* _currentView = nullptr;
    IView* _lastView = nullptr;
    std::vector<IView*> viewList;
    std::vector<Const::View> _viewOrder;
    // The rectangle that holds all screens (set by the scene).
    platform::Node* wrapper = nullptr;

  protected:
    void OnCreateInstance() override;
    void OnDestroy() override;

  private:
    void Switch(Const::View nextView, bool fromBackButton);

    platform::Event<>::Id backKeyHandler_ = 0;
};
