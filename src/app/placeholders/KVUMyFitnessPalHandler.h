#pragma once
// The partner-service handler, as far as the start-up asks until the partner's client exists:
// the flag that the partner's connect screen is due (set when the partner application hands
// control back), the hand-back address (no client here takes one), and the partner-account
// screen, a titled placeholder.
#include <memory>
#include <string>

#include "ui/ViewController.h"

class KVUMyFitnessPalHandler {
public:
    bool shouldDisplayMFPConnectViewController() const { return shouldDisplay_; }
    void setShouldDisplayMFPConnectViewController(bool on) { shouldDisplay_ = on; }
    // True when the partner's client took the address; without a client, never.
    bool handleOpenURL(const std::string& url);
    std::shared_ptr<ui::ViewController> myFitnessPalAccountViewController();

private:
    bool shouldDisplay_ = false;
};
