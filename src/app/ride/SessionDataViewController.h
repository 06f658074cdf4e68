#pragma once
// The live split view: the running ride's split table and its elevation graph in two panes that
// flip over like the two sides of a card, both screens of the ride detail in live mode. A done
// button hands back to the ride tab. The two child screens are made once, on the first layout
// pass, and only resized by later ones. Main thread only.
#include <memory>

#include "app/detail/ElevationDetailViewController.h"
#include "app/detail/PaceTableViewController.h"
#include "ui/ViewController.h"

class KVSession;
class SessionDataViewController;

class SessionDataViewControllerDelegate {
public:
    virtual ~SessionDataViewControllerDelegate() = default;
    virtual void sessionDataViewControllerDidEnd(SessionDataViewController& screen) = 0;
};

class SessionDataViewController : public ui::ViewController {
public:
    static constexpr double kFlipSeconds = 0.6;
    static inline const ui::Color kBarTint{65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1};

    SessionDataViewController();  // from the layout "SessionDataViewController"
    std::string className() const override { return "SessionDataViewController"; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    std::shared_ptr<SessionDataViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SessionDataViewControllerDelegate> d) { delegate_ = std::move(d); }

    void dismiss();
    void switchViewButtonTaped();
    void switchViewAnimated(bool animated);

    const std::shared_ptr<ElevationDetailViewController>& elevationViewController() const { return elevationViewController_; }
    const std::shared_ptr<PaceTableViewController>& paceTableViewController() const { return paceTableViewController_; }
    const std::shared_ptr<ui::View>& paceTableView() const { return paceTableView_; }
    const std::shared_ptr<ui::View>& sessionGraphView() const { return sessionGraphView_; }
    bool switchViewTapped() const { return switchViewTapped_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<KVSession> session_;
    std::shared_ptr<ElevationDetailViewController> elevationViewController_;
    std::shared_ptr<PaceTableViewController> paceTableViewController_;
    bool switchViewTapped_ = false;
    bool flipping_ = false;  // the panes turn over
    std::shared_ptr<ui::View> paceTableView_, sessionGraphView_;
    std::weak_ptr<SessionDataViewControllerDelegate> delegate_;
};
