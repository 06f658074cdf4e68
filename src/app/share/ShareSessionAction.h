#pragma once
// One unit of work on a finished ride, shown as one row of the share dialog: it owns its
// row's cell and draws it by state (idle, working, done, waiting for a tap). A subclass does
// its work in runAction() and calls done(), which tells the owner by notification either to
// go on with its run ("kNotifyShareSessionActionDone") or, for a row the rider tapped, only to
// redraw ("kNotifyReloadShareSessionTable"). Main thread only.
#include <memory>
#include <string>

#include "framework/server/KVServerCallback.h"
#include "ui/Image.h"
#include "ui/TableViewCell.h"

class KVSession;
namespace ui {
class ViewController;
}

class ShareSessionAction : public std::enable_shared_from_this<ShareSessionAction> {
public:
    enum State { kStateIdle = 0, kStateWorking = 1, kStateDone = 2, kStateManual = 3 };

    ShareSessionAction();
    explicit ShareSessionAction(std::shared_ptr<KVSession> session);
    virtual ~ShareSessionAction();

    const std::shared_ptr<KVSession>& session() const { return session_; }
    virtual void setSession(std::shared_ptr<KVSession> session) { session_ = std::move(session); }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const ui::Image& iconImage() const { return iconImage_; }
    void setIconImage(const ui::Image& image) { iconImage_ = image; }
    // The icon by image name (empty: none).
    void setIconNamed(const std::string& name);

    int state() const { return state_; }
    void setState(int state);
    bool isManual() const { return isManual_; }
    void setIsManual(bool manual);

    virtual void runAction();
    void done();
    void returnToManual() { setState(kStateManual); }
    // A post that ended unposted: the row waits for a tap to try again, a run it was part of goes
    // on without it, and the reason (when there is one) is shown over the screen `vc`.
    void endUnposted(const std::string& reason, const std::shared_ptr<ui::ViewController>& vc);

    // The row's cell, with title and icon refreshed.
    std::shared_ptr<ui::TableViewCell> tableViewCell();
    // The row's own height, or -1 for the owner's.
    virtual float customHeightForCell() const { return -1; }

protected:
    // A web request's receiver for this row: the answer goes to `selector`; a request that ends
    // without one (no connection, none in time, dropped) fails the run as a failed request does,
    // with its reason, while the row still works.
    template <class T>
    KVServerCallback requestCallback(void (T::*selector)(const platform::Value&)) {
        auto callback = KVServerCallback::make(std::static_pointer_cast<T>(shared_from_this()), selector);
        callback.failed = [weak = weak_from_this()](const std::string& reason) {
            if (auto action = weak.lock()) action->requestGotNoAnswer(reason);
        };
        return callback;
    }
    void requestGotNoAnswer(const std::string& reason);

    virtual void customizeTableViewCellForStateIdle();
    virtual void customizeTableViewCellForStateWorking();
    virtual void customizeTableViewCellForStateDone();
    virtual void customizeTableViewCellForStateManual();
    void updateTitleAndImage();
    void setTableViewCell(std::shared_ptr<ui::TableViewCell> cell) { cell_ = std::move(cell); }
    const std::shared_ptr<ui::TableViewCell>& cell() const { return cell_; }

private:
    std::shared_ptr<KVSession> session_;
    std::string title_;
    ui::Image iconImage_;
    std::shared_ptr<ui::TableViewCell> cell_;
    int state_ = kStateIdle;
    bool isManual_ = false;
};
