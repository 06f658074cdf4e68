#include "app/startup/ScreenLinks.h"

#include <memory>

#include "app/charts/ChartsDetailViewController.h"
#include "app/detail/SessionGraphView.h"
#include "app/history/AddSessionTableViewController.h"
#include "app/routes/KVURoutesDetailViewController.h"
#include "app/routes/search/KVURoutesSearchViewController.h"
#include "app/share/ShareSessionViewController.h"
#include "ui/NavigationController.h"

namespace {

// Dismisses the dialog it finishes and tells the entry screen. The dialog holds its delegate
// weakly, so this keeps itself until the dialog is done.
class ShareDialogEnd : public ShareSessionViewControllerDelegate, public std::enable_shared_from_this<ShareDialogEnd> {
public:
    explicit ShareDialogEnd(std::function<void()> finished) : finished_(std::move(finished)) {}
    void holdUntilFinished() { self_ = shared_from_this(); }
    void shareSessionViewControllerDidFinish(ShareSessionViewController& dialog) override {
        auto keep = std::move(self_);
        dialog.dismissViewController(true);
        if (auto finished = std::move(finished_)) finished();
    }

private:
    std::function<void()> finished_;
    std::shared_ptr<ShareDialogEnd> self_;
};

}  // namespace

void linkScreens() {
    ChartsDetailViewController::setGraphViewMaker(
        [](const ui::Rect& frame, std::shared_ptr<KVSession> session, int seriesCode) -> std::shared_ptr<ui::View> {
            auto graph = std::make_shared<SessionGraphView>(frame);
            graph->setUseFastRendering(false);
            graph->setShowAxisTitle(false);
            graph->setGraphsToDisplay({seriesCode});
            graph->setGraphBase(SessionGraphView::kGraphBaseDuration);
            graph->setSession(std::move(session));
            graph->reloadGraph();
            return graph;
        });

    AddSessionTableViewController::setShareDialogPresenter(
        [](ui::ViewController& over, std::shared_ptr<KVSession> session, std::function<void()> finished) {
            auto dialog = std::make_shared<ShareSessionViewController>();
            auto end = std::make_shared<ShareDialogEnd>(std::move(finished));
            dialog->setStartUploading(true);
            dialog->setSession(std::move(session));
            dialog->setFinishDelegate(end);
            end->holdUntilFinished();
            over.presentViewController(std::make_shared<ui::NavigationController>(dialog), true);
        });

    KVURoutesSearchViewController::setDetailScreenFactory(
        [](const KVURoutesSearchViewController::RouteRef& route,
           const std::weak_ptr<KVURoutesSettingsProtocol>& settings) -> ui::ViewController::Ptr {
            auto detail = std::make_shared<KVURoutesDetailViewController>();
            detail->setRoutesSettings(settings);
            detail->setRoute(route);
            return detail;
        });
}
