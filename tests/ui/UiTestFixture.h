#pragma once
// Common set-up for the view-layer tests: a fresh virtual main loop, default metrics, the
// 320 x 480 screen, and no animations left over from another test.
#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Responder.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        ui::Animation::resetAll();
        ui::TextMeasurer::install(nullptr);
        ui::Screen::main().setTall(false);
        ui::Screen::main().setStatusBarHidden(false);
        if (auto* r = ui::Responder::firstResponder()) r->resignFirstResponder();
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        for (auto& s : ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex(-1, false);
        ui::Animation::resetAll();
        platform::MainLoop::main().reset();
    }
    static void advance(double seconds) { platform::MainLoop::main().advance(seconds); }
    static void runUntilIdle() { platform::MainLoop::main().runUntilIdle(); }
};
