#pragma once
// Interface-file names to factories: screens that are "loaded from" a named layout register
// a factory under that name, and whoever needs one asks here.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class ViewController;

class ControllerRegistry {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;
    static ControllerRegistry& shared();

    // A later registration under the same name replaces the earlier one.
    void add(const std::string& name, Factory factory);
    bool has(const std::string& name) const;
    // Null when the name is unknown.
    std::shared_ptr<ViewController> make(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory> factories_;
};

}  // namespace ui
