#pragma once
// The login module on a window of its own, with the server module talking to the stand-in
// web service; a delegate that logs what the module told it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/login/KVLoginModuleViewController.h"
#include "app/login/TermsOfServiceViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "framework/records/KVLoginUserModel.h"
#include "framework/server/ServerTestSupport.h"
#include "platform/MainLoop.h"
#include "support/WindowTouches.h"
#include "ui/AlertView.h"
#include "ui/DatePicker.h"
#include "ui/PickerView.h"
#include "ui/Window.h"

namespace logintest {

using touches::turnWheelTo;

// The year wheel of a date picker turned back by `years`.
inline void turnYearsBack(ui::Window& w, const ui::DatePicker& d, int years) {
    const auto& kinds = d.wheelKinds();
    const int year = int(std::find(kinds.begin(), kinds.end(), ui::DatePicker::Wheel::Year) - kinds.begin());
    turnWheelTo(w, d.wheels(), year, d.wheels().selectedRowInComponent(year) - years);
}

struct ModuleDelegate : KVLoginModuleViewControllerDelegate {
    std::vector<std::string> calls;
    std::shared_ptr<KVLoginUserModel> finishedWith;
    bool logsOut = true;
    std::mutex m;
    void log(const std::string& s) {
        std::lock_guard l(m);
        calls.push_back(s);
    }
    std::vector<std::string> heard() {
        std::lock_guard l(m);
        return calls;
    }
    void loginModuleViewControllerDidShowWithLoginModuleType(KVLoginModuleViewController&, int type) override {
        log("shown " + std::to_string(type));
    }
    std::string userChangedTo(const std::shared_ptr<KVLoginUserModel>& model) override {
        log("changed " + std::to_string(model->globalID()));
        return {};
    }
    void loginModuleViewControllerDidFinishWithUserModel(KVLoginModuleViewController&,
                                                         const std::shared_ptr<KVLoginUserModel>& model) override {
        finishedWith = model;
        log(model ? "finished" : "finished without");
    }
    bool loginModuleViewControllerLogoutUser(KVLoginModuleViewController&) override {
        if (logsOut) log("logout");
        return logsOut;
    }
};

class LoginModuleTest : public servertest::ServerTest {
protected:
    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        module.reset();
        window.reset();
        ServerTest::TearDown();
    }
    // The module as the window's first screen, its stack shown; `before` sets it up further
    // before its view loads.
    std::shared_ptr<KVLoginModuleViewController> open(int mode, std::shared_ptr<KVLoginUserModel> model = nullptr,
                                                      const std::function<void(KVLoginModuleViewController&)>& before = {}) {
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        module = std::make_shared<KVLoginModuleViewController>();
        module->setLoginDelegate(delegate);
        if (model) module->setUserModel(model);
        if (before) before(*module);
        module->setLoginModuleType(mode);
        window->setRootViewController(module);
        window->makeKeyAndVisible();
        settleScreens();
        return module;
    }
    // Lets presentations, pushes and slides finish.
    void settleScreens() {
        auto& loop = platform::MainLoop::main();
        loop.runUntilIdle();
        loop.advance(1.0);
        loop.runUntilIdle();
    }
    // Waits (real time) until the condition holds, then lets the screens settle.
    bool waitFor(const std::function<bool()>& done) {
        const bool ok = pumpUntil(done);
        settleScreens();
        return ok;
    }
    // A finger on the middle of a view, then the screens settle.
    void tapOn(const ui::View& v) {
        window->layoutIfNeeded();
        touches::tapView(*window, v);
        settleScreens();
    }
    // Keys into the field being edited; a line break is the Return key.
    void type(const std::string& text) {
        for (char c : text) {
            if (c == '\n') window->sendKey(ui::Key::Return);
            else window->sendKey(ui::Key::Character, std::string(1, c));
        }
    }
    testsupport::FakeFrameworkDelegate* delegate_fw() const { return servertest::ServerTest::delegate.get(); }
    ui::ViewController* top() const { return module->navController()->topViewController(); }

    std::shared_ptr<ModuleDelegate> delegate = std::make_shared<ModuleDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KVLoginModuleViewController> module;
};

}  // namespace logintest
