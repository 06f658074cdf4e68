#pragma once
// Told by the "Social" screen when the microblogging service accepted the account entered.
class SocialNetworkSettingsTableViewController;

class SocialNetworkSettingsDelegate {
public:
    virtual ~SocialNetworkSettingsDelegate() = default;
    virtual void socialNetworkSettingsTableViewControllerDidFinishWithSuccess(SocialNetworkSettingsTableViewController& screen,
                                                                             bool success) = 0;
};
