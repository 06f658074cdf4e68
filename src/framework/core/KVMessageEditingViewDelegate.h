#pragma once
// Told by the post editor how the user left it: with the edited text to post, or cancelled.
#include <string>

class KVMessageEditingViewDelegate {
public:
    virtual ~KVMessageEditingViewDelegate() = default;
    virtual void didEndEditingSuccessfullyWithMessage(const std::string& message) = 0;
    virtual void didCancelEditing() = 0;
};
