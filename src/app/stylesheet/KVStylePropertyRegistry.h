#pragma once
// Key paths and method names of `ui` elements, mapped to the code that sets them: what the
// style sheet can change on an element, in place of run-time reflection.
//
// A property takes one converted argument; a method takes one or more (its name has colons,
// "setTitleColor:forState:"). Entries are registered per class and found by dynamic_cast, the
// most recently registered class first, so a subclass can refine a key of its base. A setter
// answers false when the value does not fit the property (the key path "raised"); the style
// then falls back to the one-argument method of the key's name.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/stylesheet/KVStyleObject.h"
#include "ui/Responder.h"

class KVStylePropertyRegistry {
public:
    using PropertySetter = std::function<bool(ui::Responder&, const KVStyleObject&)>;
    struct MethodCall {
        std::function<bool(ui::Responder&)> accepts;
        std::function<void(ui::Responder&, const std::vector<KVStyleObject>&)> invoke;
    };
    using ChildGetter = std::function<ui::Responder*(ui::Responder&, bool* matched)>;

    // The registry with every `ui` element's properties; app classes add their own.
    static KVStylePropertyRegistry& shared();

    template <class C>
    void property(const std::string& keyPath, std::function<bool(C&, const KVStyleObject&)> set) {
        properties_[keyPath].insert(properties_[keyPath].begin(),
                                    [set](ui::Responder& r, const KVStyleObject& v) {
                                        auto* c = dynamic_cast<C*>(&r);
                                        return c && set(*c, v);
                                    });
    }
    template <class C>
    void method(const std::string& name, std::size_t arity,
                std::function<void(C&, const std::vector<KVStyleObject>&)> call) {
        MethodCall m;
        m.accepts = [](ui::Responder& r) { return dynamic_cast<C*>(&r) != nullptr; };
        m.invoke = [call, arity](ui::Responder& r, const std::vector<KVStyleObject>& args) {
            std::vector<KVStyleObject> a = args;
            a.resize(arity);  // missing arguments arrive as nil
            call(dynamic_cast<C&>(r), a);
        };
        methods_[name].insert(methods_[name].begin(), std::move(m));
    }
    // A key path component that leads to another element ("titleLabel", "view", "navigationBar").
    template <class C>
    void child(const std::string& name, std::function<ui::Responder*(C&)> get) {
        children_[name].insert(children_[name].begin(), [get](ui::Responder& r, bool* matched) -> ui::Responder* {
            auto* c = dynamic_cast<C*>(&r);
            *matched = c != nullptr;
            return c ? get(*c) : nullptr;
        });
    }

    // Sets the value at the key path; false when the element has no such key path or the value
    // does not fit.
    bool setValueForKeyPath(ui::Responder& element, const std::string& keyPath, const KVStyleObject& value) const;
    // Whether the element answers the method of that name.
    bool respondsTo(ui::Responder& element, const std::string& name) const;
    // Calls the method; false when the element has none of that name.
    bool call(ui::Responder& element, const std::string& name, const std::vector<KVStyleObject>& args) const;

private:
    KVStylePropertyRegistry() = default;
    const MethodCall* find(ui::Responder& element, const std::string& name) const;

    std::map<std::string, std::vector<PropertySetter>> properties_;
    std::map<std::string, std::vector<MethodCall>> methods_;
    std::map<std::string, std::vector<ChildGetter>> children_;
};

// Registers the properties of the `ui` elements (called once by shared()).
void KVRegisterUIStyleProperties(KVStylePropertyRegistry& registry);
