#pragma once
// A row that only informs (a title and a detail line) and, when tapped, calls its target:
// "Retransmit Session", "Upload to Server" for a rider without an account, a failed upload.
#include <functional>
#include <memory>
#include <string>

#include "app/share/ShareSessionAction.h"

class ShareSessionActionInfo : public ShareSessionAction {
public:
    ShareSessionActionInfo();
    // What a tap calls: an operation of a weakly held target.
    template <class T>
    void setTargetSelector(const std::shared_ptr<T>& target, void (T::*selector)()) {
        target_ = target;
        selector_ = [selector](void* t) { (static_cast<T*>(t)->*selector)(); };
    }
    bool hasTarget() const { return !target_.expired() && selector_ != nullptr; }
    void setDetailText(const std::string& text);
    std::string detailText() const;

    void runAction() override;

private:
    std::weak_ptr<void> target_;
    std::function<void(void*)> selector_;
};
