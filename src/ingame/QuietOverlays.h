#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ingame/IngameScreen.h"

// Overlays that draw nothing: for a match controller with no screen of its own (the other phone of a test
// or a screenshot). The start overlay goes at once and the end animation finishes at once.
struct QuietOverlays : IIngameOverlays {
    void InitializeStart(const PlayerStats&) override {}
    void HideStart(std::function<void()> then) override { then(); }
    void StopStart() override {}
    void ResetTurnBanner() override {}
    void StartTurnBanner(bool) override {}
    void ShowMySerif(int32_t) override {}
    void ShowOpponentSerif(int32_t) override {}
    void ShowEndAnimation(const GameLog&, bool, const std::string&, std::function<void()> done) override {
        done();
    }
    void BlockEndTouches(bool) override {}
    void HideResult() override {}
    void ShowResult(bool, bool, int32_t) override {}
};
