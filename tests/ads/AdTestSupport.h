/*
 * Lets a test run the advertising layer in a small scene and check what it asked for and what it
 * logged. A scene builder puts an app manager and the ads under the root and hands them a service
 * from a factory the test supplies. One such service is a fake that shows nothing: it and its
 * advertisements append each request to a journal that the test shares with them. Loads finish at
 * once or wait in the journal until the test runs them. Separately, a capture object swaps the
 * default logger for one that writes to memory, and must be alive before the lines it should hear
 * are written.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "ads/AdScene.h"
#include "ads/AdService.h"
#include "platform/Scene.h"
#include "shell/AppManager.h"

// A scene of the app manager (for the environment) and the advertising layer only, on a simulated device.
inline platform::SceneBuilder AdsOnly(Const::Environment environment,
                                      std::function<std::unique_ptr<IAdService>()> makeService) {
    // The factory runs when the scene is built, not when AdsOnly is called, so each run of the
    // builder gets a service of its own to hand over.
    return [environment, makeService](platform::Scene& scene) {
        scene.Build([&] {
            // The environment is set before BuildAds runs, so the ads are built with the chosen
            // one already in place.
            scene.Root().AddChild("Managers").AddComponent<AppManager>().environment = environment;
            AdScene::BuildAds(scene.Root(), makeService());
        });
    };
}

// The lines the default logger writes while it lives.
class LogCapture {
  public:
    LogCapture() : previous_(spdlog::default_logger()) {
        // The sink keeps a reference to lines_, so the stream must outlive the time this logger is
        // the default.
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
        // Only the message is written, without time or level, so tests can compare whole lines.
        sink->set_pattern("%v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("ads-test", sink));
    }
    // Runs before the members are destroyed, so the default logger has let go of lines_ by the
    // time the stream ends.
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    // A copy would put the old logger back a second time, while the sink would still write to the
    // first object's stream.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Splits a copy of the text, so reading consumes nothing and can be repeated. A message with a
    // line break in it gives several lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::istringstream in(lines_.str());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The lines that contain `part`.
    std::vector<std::string> Containing(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

  private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream lines_;
};

// An advertising service that writes down every call, as "operation arguments" lines, and whose
// advertisements are loaded at once or only when the test says so.
class RecordingAdService : public IAdService {
  public:
    // Held by shared_ptr in the test, the service and every advertisement, so it can still be read
    // after the scene has taken the service or destroyed it.
    struct Journal {
        std::vector<std::string> calls;
        AdConfig config;
        bool initialized = false;
        bool loadAtOnce = true;
        // Borrowed pointers, added by each SetListener call. One is valid only while its
        // advertisement lives and keeps that listener.
        std::vector<IAdListener*> listeners;              // of every advertisement made, in order
        // The test calls these itself. Nothing here takes an entry out once it has run.
        std::vector<std::function<void()>> pendingLoads;  // finishes a load that was not at once
    };

    explicit RecordingAdService(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    void Initialize(const AdConfig& config, platform::Node&) override {
        journal_->initialized = true;
        journal_->config = config;
    }
    std::unique_ptr<ILayoutAd> CreateLayoutAd(const std::string& slotId, int width) override {
        journal_->calls.push_back("create " + slotId + " " + std::to_string(width));
        return std::make_unique<Layout>(journal_, slotId, width);
    }
    std::unique_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& slotId) override {
        journal_->calls.push_back("create interstitial " + slotId);
        return std::make_unique<Interstitial>(journal_, slotId);
    }

  private:
    struct Base {
        Base(std::shared_ptr<Journal> j, std::string slot) : journal(std::move(j)), slotId(std::move(slot)) {}
        // Takes ownership first and then notes the raw pointer, so the test can fire callbacks on
        // the very listener the advertisement holds.
        void Listen(std::unique_ptr<IAdListener> l) {
            listener = std::move(l);
            journal->listeners.push_back(listener.get());
        }
        // A load at once only sets the flag and does not call OnLoaded; a pending one does both
        // when the test runs it.
        void StartLoad() {
            journal->calls.push_back("load " + slotId);
            if (journal->loadAtOnce) {
                loaded = true;
                return;
            }
            // The test may run this after the advertisement is gone. The weak pointer to its token
            // has then expired, and `this` is not touched.
            journal->pendingLoads.push_back([this, alive = std::weak_ptr<char>(token)] {
                if (alive.expired()) return;
                // Set before the callback, so a listener that asks IsLoaded gets true.
                loaded = true;
                if (listener) listener->OnLoaded();
            });
        }
        std::shared_ptr<Journal> journal;
        std::string slotId;
        std::unique_ptr<IAdListener> listener;
        bool loaded = false;
        // Lives exactly as long as the advertisement, and serves only to tell pending loads
        // whether it still exists.
        std::shared_ptr<char> token = std::make_shared<char>();
    };

    struct Layout final : ILayoutAd, Base {
        Layout(std::shared_ptr<Journal> j, std::string slot, int w)
            : Base(std::move(j), std::move(slot)), width(w) {}
        void SetListener(std::unique_ptr<IAdListener> l) override { Listen(std::move(l)); }
        void Load() override { StartLoad(); }
        bool IsLoaded() const override { return loaded; }
        int Width() const override { return width; }
        // Whole pixels, rounded down: a width of 864 gives a height of 86.
        int Height() const override { return width / 10; }
        void AddToScreen(int x, int y) override {
            journal->calls.push_back("add " + slotId + " at " + std::to_string(x) + "," + std::to_string(y));
        }
        void Remove() override { journal->calls.push_back("remove " + slotId); }
        int width;
    };

    struct Interstitial final : IInterstitialAd, Base {
        Interstitial(std::shared_ptr<Journal> j, std::string slot) : Base(std::move(j), std::move(slot)) {}
        void SetListener(std::unique_ptr<IAdListener> l) override { Listen(std::move(l)); }
        void Load() override { StartLoad(); }
        bool IsLoaded() const override { return loaded; }
        void Show() override { journal->calls.push_back("show " + slotId); }
        void Dispose() override { journal->calls.push_back("dispose " + slotId); }
    };

    std::shared_ptr<Journal> journal_;
};
