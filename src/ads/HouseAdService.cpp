/*
 * Runs house advertisements through the same steps as a network service: load, show, report to a
 * listener. The service and its advertisements share one State, which holds the slots, the host
 * and its clock. Initialize starts a timed fill for each slot; when a creative arrives it goes to
 * the first advertisement waiting, or stays ready for the next Load. Taking a creative starts the
 * next fill. Loading must succeed before AddToScreen or Show does anything, and both draw their
 * nodes under the host.
 */
#include "ads/HouseAdService.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>

#include "ads/AdManager.h"
#include "ads/HouseAdArt.h"
#include "platform/Component.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "shell/AdEvent.h"

using platform::Node;
using Shape = HouseAdService::Shape;

namespace {

class AdCore;
class HouseInterstitialAd;

// Times the fills and the close delays on the host's frame loop, and tells a shown interstitial of the app
// going to the background and back.
class HouseAdClock : public platform::Component {
  public:
    std::function<void(bool paused)> onPause;

  protected:
    void OnApplicationPause(bool paused) override {
        if (onPause) onPause(paused);
    }
};

// `ready` and `filling` are never both set, and while `ready` is set the queue is empty: Load
// takes a ready creative at once, and Arrive sets `ready` only when nobody waits.
struct SlotState {
    HouseAdService::Slot slot;
    bool ready = false;    // a creative waits to be taken
    bool filling = false;  // a creative is on its way
    std::size_t nextCreative = 0;
    std::deque<AdCore*> waiting;  // advertisements loading, first asked first served
};

// Indices grow without limit and wrap here: with five creatives, index 5 gives the first one
// again.
const HouseAdArt::Creative& CreativeAt(std::size_t index) {
    const auto& all = HouseAdArt::Creatives();
    return all[index % all.size()];
}

// Screen pixels (origin top left) to the host's layout units.
float UnitsPerPixel(const Node& host) {
    platform::Services* services = platform::Services::Current();
    const int screenWidth = services ? services->GetDevice().ScreenWidth() : 0;
    // A host 720 units wide on a screen of 1440 pixels gives 0.5. Without services or a known
    // width, one pixel counts as one unit, which also avoids dividing by zero.
    return screenWidth > 0 ? host.Size().x / static_cast<float>(screenWidth) : 1.f;
}

}  // namespace

// Owned jointly by the service and its advertisements, so an advertisement may outlive the
// service. It must be created as a shared_ptr, or weak_from_this would yield nothing and no fill
// would arrive.
struct HouseAdService::State : std::enable_shared_from_this<HouseAdService::State> {
    Timing timing;
    std::vector<SlotState> slots;
    bool initialized = false;
    bool isTest = false;
    platform::Ref<Node> host;
    platform::Ref<HouseAdClock> clock;
    std::vector<HouseInterstitialAd*> showing;

    // The pointer stays valid because slots are added only in the service's constructor. If two
    // slots share an identifier, the first is found.
    SlotState* Find(const std::string& id) {
        if (id.empty()) return nullptr;
        auto it =
            std::find_if(slots.begin(), slots.end(), [&](const SlotState& s) { return s.slot.id == id; });
        return it == slots.end() ? nullptr : &*it;
    }

    // Starts the next creative of a slot unless one is ready or on its way.
    void Refill(SlotState& slot) {
        HouseAdClock* timer = clock.Get();
        if (slot.ready || slot.filling || !timer) return;
        slot.filling = true;
        const std::size_t index = static_cast<std::size_t>(&slot - slots.data());
        // The wait holds an index and a weak pointer, so a pending fill does not keep the state
        // alive and does nothing once it is gone.
        timer->Wait(timing.fillSeconds, [weak = weak_from_this(), index] {
            if (auto self = weak.lock()) self->Arrive(index);
        });
    }

    // Defined further down, because the bodies need the complete advertisement classes.
    void Arrive(std::size_t index);
    void Paused(bool paused);
};

namespace {

// What both kinds of house advertisement share: the slot, the listener and the loading.
class AdCore {
  public:
    AdCore(std::shared_ptr<HouseAdService::State> state, std::string slotId, Shape shape)
        : state_(std::move(state)), slotId_(std::move(slotId)), shape_(shape) {}
    ~AdCore() { Cancel(); }
    // Not copyable: the slot's queue holds this object's address, which the destructor takes out
    // again.
    AdCore(const AdCore&) = delete;
    AdCore& operator=(const AdCore&) = delete;

    std::unique_ptr<IAdListener> listener;

    void Load() {
        // An advertisement takes one creative in its life, so a repeated Load is ignored without a
        // listener call. A failed Load sets neither flag and can be tried again.
        if (loaded_ || waiting_) return;
        if (!state_->initialized) return Fail(AdError::NotInitialized);
        SlotState* slot = state_->Find(slotId_);
        if (!slot) return Fail(AdError::UnknownSlot);
        if (slot->slot.shape != shape_) return Fail(AdError::WrongFormat);
        if (slot->ready) {
            slot->ready = false;
            const std::size_t creative = slot->nextCreative++;
            // The refill starts before Take calls the listener, so a Load made from OnLoaded finds
            // the slot already up to date.
            state_->Refill(*slot);
            Take(creative);
            return;
        }
        slot->waiting.push_back(this);
        waiting_ = true;
        state_->Refill(*slot);
    }

    // Leaves the slot's queue (an advertisement removed while it was loading).
    void Cancel() {
        // The fill itself goes on; if nobody else waits, its creative becomes ready for a later
        // Load.
        if (!waiting_) return;
        waiting_ = false;
        if (SlotState* slot = state_->Find(slotId_)) std::erase(slot->waiting, this);
    }

    void Take(std::size_t creative) {
        waiting_ = false;
        loaded_ = true;
        creative_ = creative;
        if (listener) listener->OnLoaded();
    }

    bool Loaded() const { return loaded_; }
    const HouseAdArt::Creative& Creative() const { return CreativeAt(creative_); }
    HouseAdService::State& State() const { return *state_; }
    Shape GetShape() const { return shape_; }

  private:
    void Fail(int code) {
        if (listener) listener->OnError(code);
    }

    std::shared_ptr<HouseAdService::State> state_;
    std::string slotId_;
    Shape shape_;
    bool loaded_ = false;
    bool waiting_ = false;
    std::size_t creative_ = 0;
};

class HouseLayoutAd final : public ILayoutAd {
  public:
    HouseLayoutAd(std::shared_ptr<HouseAdService::State> state, std::string slotId, Shape shape, int width)
        : core_(std::move(state), std::move(slotId), shape), width_(std::max(0, width)) {}
    ~HouseLayoutAd() override { Remove(); }

    void SetListener(std::unique_ptr<IAdListener> listener) override { core_.listener = std::move(listener); }
    void Load() override { core_.Load(); }
    bool IsLoaded() const override { return core_.Loaded(); }
    int Width() const override { return core_.Loaded() ? width_ : 0; }
    int Height() const override {
        if (!core_.Loaded()) return 0;
        return core_.GetShape() == Shape::Rectangle ? HouseAdService::RectangleHeight(width_)
                                                    : HouseAdService::BannerHeight(width_);
    }

    void AddToScreen(int x, int y) override {
        Node* host = core_.State().host.Get();
        // Remove clears the node but not the loaded creative, so the same advertisement can be
        // added again.
        if (!core_.Loaded() || node_.Get() || !host) return;
        const bool banner = core_.GetShape() == Shape::Banner;
        const float units = UnitsPerPixel(*host);
        host->GetScene().Build([&] {
            Node& frame = host->AddChild(banner ? "Banner" : "Rectangle");
            frame.SetAsFirstSibling();  // beneath an interstitial that is up
            frame.SetAnchors({0, 1}, {0, 1}).SetPivot({0, 1});
            // Pixels count downwards and layout units upwards, hence the minus: at 0.5 units per
            // pixel, (100, 200) becomes (50, -100).
            frame.SetPosition({static_cast<float>(x) * units, -static_cast<float>(y) * units});
            frame.SetSizeDelta({static_cast<float>(Width()) * units, static_cast<float>(Height()) * units});
            auto onClick = [this] {
                if (core_.listener) core_.listener->OnClicked();
            };
            const bool isTest = core_.State().isTest;
            Node& art = banner ? HouseAdArt::Banner(frame, core_.Creative(), isTest, onClick)
                               : HouseAdArt::Rectangle(frame, core_.Creative(), isTest, onClick);
            const platform::Vec2 design = banner ? HouseAdArt::BannerSize : HouseAdArt::RectangleSize;
            // One factor serves both directions because the frame has the design's proportions:
            // 900 pixels at 0.5 make 450 units, a scale of 0.75, and a banner's height of 60
            // becomes 45.
            art.SetScale(frame.Size().x / design.x);
            node_ = &frame;
        });
        if (core_.listener) core_.listener->OnImageImpression();
    }

    void Remove() override {
        if (Node* node = node_.Get()) node->Destroy();
        node_.Reset();
        core_.Cancel();
    }

  private:
    AdCore core_;
    int width_;
    platform::Ref<Node> node_;
};

class HouseInterstitialAd final : public IInterstitialAd {
  public:
    HouseInterstitialAd(std::shared_ptr<HouseAdService::State> state, std::string slotId)
        : core_(std::move(state), std::move(slotId), Shape::Interstitial) {}
    ~HouseInterstitialAd() override { Dispose(); }

    void SetListener(std::unique_ptr<IAdListener> listener) override { core_.listener = std::move(listener); }
    void Load() override { core_.Load(); }
    bool IsLoaded() const override { return core_.Loaded(); }

    void Show() override {
        HouseAdService::State& state = core_.State();
        Node* host = state.host.Get();
        HouseAdClock* clock = state.clock.Get();
        // A creative is shown once: a closed interstitial is spent.
        if (!core_.Loaded() || shown_ || disposed_ || !host || !clock) return;
        shown_ = true;
        const float units = UnitsPerPixel(*host);
        platform::Services* services = platform::Services::Current();
        const float topInset = services ? services->GetDevice().SafeInsets().top * units : 0.f;
        host->GetScene().Build([&] {
            HouseAdArt::Interstitial made = HouseAdArt::FullScreen(
                *host, core_.Creative(), state.isTest, topInset,
                [this] {
                    if (core_.listener) core_.listener->OnClicked();
                },
                [this] { Close(); });
            node_ = made.root;
            closeButton_ = made.closeButton;
        });
        state.showing.push_back(this);
        AdEvent::FullScreenIsUp = true;
        if (core_.listener) core_.listener->OnImageImpression();
        // Until this wait ends the player has no close button, and only Dispose can take the
        // interstitial down.
        closeWait_ = clock->Wait(state.timing.closeAfterSeconds, [this] {
            if (Node* button = closeButton_.Get()) button->SetActive(true);
            if (core_.listener) core_.listener->OnViewedThrough();
        });
    }

    void Dispose() override {
        disposed_ = true;
        TakeDown();
        core_.Cancel();
    }

    void Paused(bool paused) {
        if (!core_.listener) return;
        if (paused) {
            core_.listener->OnPaused();
        } else {
            core_.listener->OnResumed();
        }
    }

  private:
    // The nodes and the FullScreenIsUp entry are gone before the listener hears of it. Dispose, in
    // contrast, reports nothing.
    void Close() {
        TakeDown();
        if (core_.listener) core_.listener->OnClosed();
    }

    void TakeDown() {
        // The waiting callback uses `this`, so it must not run after the interstitial is taken
        // down.
        closeWait_.Cancel();
        if (Node* node = node_.Get()) node->Destroy();
        node_.Reset();
        // Only an interstitial that was up may change the flag; with two up, closing one leaves it
        // true.
        if (std::erase(core_.State().showing, this) > 0)
            AdEvent::FullScreenIsUp = !core_.State().showing.empty();
    }

    AdCore core_;
    bool shown_ = false;
    bool disposed_ = false;
    platform::Ref<Node> node_;
    platform::Ref<Node> closeButton_;
    platform::WaitHandle closeWait_;
};

}  // namespace

void HouseAdService::State::Arrive(std::size_t index) {
    SlotState& slot = slots[index];
    slot.filling = false;
    if (slot.waiting.empty()) {
        slot.ready = true;
        return;
    }
    // With a fill time of 1.5 seconds and two advertisements waiting from the start, the first
    // loads at 1.5 and the second at 3.0. The creative skips `ready` and goes straight to its
    // taker.
    AdCore* first = slot.waiting.front();
    slot.waiting.pop_front();
    const std::size_t creative = slot.nextCreative++;
    Refill(slot);
    first->Take(creative);
}

void HouseAdService::State::Paused(bool paused) {
    // Walks a copy, because a listener that closes its interstitial erases it from `showing`.
    for (HouseInterstitialAd* ad : std::vector<HouseInterstitialAd*>(showing)) ad->Paused(paused);
}

// ---- the service ------------------------------------------------------------------------------------------

HouseAdService::HouseAdService(std::vector<Slot> slots) : HouseAdService(std::move(slots), Timing{}) {}

HouseAdService::HouseAdService(std::vector<Slot> slots, Timing timing) : state_(std::make_shared<State>()) {
    state_->timing = timing;
    for (Slot& slot : slots) {
        if (slot.id.empty()) continue;
        // The starting index is the shape's value: Banner 0, Interstitial 1, Rectangle 2. A
        // rectangle slot thus opens with the King, and both banner slots open alike.
        SlotState s;
        // Each kind opens with a different creative, so that advertisements seen together differ.
        s.nextCreative = static_cast<std::size_t>(slot.shape);
        s.slot = std::move(slot);
        state_->slots.push_back(std::move(s));
    }
}

HouseAdService::~HouseAdService() = default;

std::vector<HouseAdService::Slot> HouseAdService::BuildSlots() {
    return {{AdManager::SlotID_Banner_Top(), Shape::Banner},
            {AdManager::SlotID_Banner_Bottom(), Shape::Banner},
            {AdManager::SlotID_Rectangle(), Shape::Rectangle},
            {AdManager::SlotID_Interstitial(), Shape::Interstitial}};
}

void HouseAdService::Initialize(const AdConfig& config, Node& host) {
    if (state_->initialized) return;
    state_->initialized = true;
    state_->isTest = config.isTest;
    state_->host = &host;
    auto& clock = host.AddComponent<HouseAdClock>();
    clock.onPause = [weak = std::weak_ptr<State>(state_)](bool paused) {
        if (auto state = weak.lock()) state->Paused(paused);
    };
    state_->clock = &clock;
    spdlog::info("Advertising: house advertisements for application {}{}, {} slots filling", config.appId,
                 config.isTest ? " (test mode)" : "", state_->slots.size());
    // Must follow the clock's assignment, since Refill does nothing without a clock.
    for (SlotState& slot : state_->slots) state_->Refill(slot);
}

std::unique_ptr<ILayoutAd> HouseAdService::CreateLayoutAd(const std::string& slotId, int width) {
    const SlotState* slot = state_->Find(slotId);
    // An unknown or interstitial slot still yields an advertisement, treated as a banner; its Load
    // then reports UnknownSlot or WrongFormat.
    const Shape shape = slot && slot->slot.shape == Shape::Rectangle ? Shape::Rectangle : Shape::Banner;
    return std::make_unique<HouseLayoutAd>(state_, slotId, shape, width);
}

std::unique_ptr<IInterstitialAd> HouseAdService::CreateInterstitialAd(const std::string& slotId) {
    return std::make_unique<HouseInterstitialAd>(state_, slotId);
}
