/*
 * Shows a login alert when the current user is local, and does nothing when there is no user or
 * the user is not local.
 */
#include "app/share/ShareSessionActionCreateCompetition.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVUser.h"

ShareSessionActionCreateCompetition::ShareSessionActionCreateCompetition(std::shared_ptr<KVSession> session)
    : ShareSessionAction(std::move(session)) {
    setTitle(KVLocalizedString("Create Competition", "Create Competition"));
    setIconNamed("share_competition.png");
}

void ShareSessionActionCreateCompetition::runAction() {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    // The row's state is left as it is on both paths, since the base runAction() is not called.
    if (!user || !user->isLocal()) return;
    ui::AlertView::make(KVLocalizedString("Please log in", "Please log in"),
                        KVLocalizedString("Please log in to use the amazing competition features!",
                                          "Please log in to use the amazing competition features!"),
                        std::static_pointer_cast<ShareSessionActionCreateCompetition>(shared_from_this()),
                        KVLocalizedString("OK", "OK"))
        ->show();
}
