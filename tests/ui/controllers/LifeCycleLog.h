#pragma once
// A view controller that logs its life cycle as "name.event" lines into a shared list.
#include <memory>
#include <string>
#include <vector>

#include "ui/ViewController.h"

class LoggingController : public ui::ViewController {
public:
    LoggingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    const std::string& name() const { return name_; }

private:
    void add(const char* what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};
