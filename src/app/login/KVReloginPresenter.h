#pragma once
// When the web service refuses the stored credentials of an e-mail user, the framework manager
// asks for a new login: the login module in its re-login mode, presented without animation over
// the top-most screen, answering to the framework manager (the new credentials go into the
// current user's row; back logs out; the finish dismisses the module).
class KVReloginPresenter {
public:
    // Hands the presenter to the framework manager (once at launch).
    static void install();
};
