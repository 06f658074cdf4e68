#pragma once
// The bar under the route map in download mode: "Cancel" (leave the mode) and "Download Map"
// while nothing downloads, a single "Cancel" (stop the download) while one runs. Whether
// "Download Map" is enabled stays as last set, whatever the state. Main thread only.
#include <functional>
#include <memory>

#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Toolbar.h"

class KVUDownloadMapBarView : public ui::View {
public:
    static constexpr float kWidth = 320;
    static constexpr float kHeight = 44;

    explicit KVUDownloadMapBarView(const ui::Rect& frame);
    std::string className() const override { return "KVUDownloadMapBarView"; }

    void setDownloadTargetAction(std::function<void()> action) { downloadAction_ = std::move(action); }
    void setCancelDownloadTargetAction(std::function<void()> action) { cancelDownloadAction_ = std::move(action); }
    void setCancelDownloadModeTargetAction(std::function<void()> action) { cancelDownloadModeAction_ = std::move(action); }
    void setDownloadButtonEnabled(bool on);
    void setDownloadInProgress(bool on);
    bool downloadInProgress() const { return inProgress_; }

    const std::shared_ptr<ui::Toolbar>& downloadToolbar() const { return downloadToolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& downloadButton() const { return downloadButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelDownloadButton() const { return cancelDownloadButton_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelDownloadModeButton() const { return cancelDownloadModeButton_; }
    const std::shared_ptr<ui::BarButtonItem>& flexibleSpaceLeft() const { return flexibleSpaceLeft_; }
    const std::shared_ptr<ui::BarButtonItem>& flexibleSpaceRight() const { return flexibleSpaceRight_; }

private:
    std::shared_ptr<ui::Toolbar> downloadToolbar_;
    std::shared_ptr<ui::BarButtonItem> downloadButton_, cancelDownloadButton_, cancelDownloadModeButton_;
    std::shared_ptr<ui::BarButtonItem> flexibleSpaceLeft_, flexibleSpaceRight_;
    std::function<void()> downloadAction_, cancelDownloadAction_, cancelDownloadModeAction_;
    bool inProgress_ = false;
};

// The panel over the map's bottom left corner: how much the framed area would download.
class KVUDownloadMapCurrentSizeView : public ui::View {
public:
    explicit KVUDownloadMapCurrentSizeView(const ui::Rect& frame);
    std::string className() const override { return "KVUDownloadMapCurrentSizeView"; }
    // A size ("262 KB", "Too Big") beside the icon.
    void setSizeText(const std::string& text);
    // Why nothing can be downloaded ("API key needed"), in place of a size: longer than any size,
    // it takes the icon's room as well, so that it is read whole.
    void setNoticeText(const std::string& text);
    const std::shared_ptr<ui::Label>& sizeLabel() const { return sizeLabel_; }
    const std::shared_ptr<ui::Label>& captionLabel() const { return captionLabel_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return icon_; }

private:
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> sizeLabel_, captionLabel_;
};

// The hint along the map's top edge: frame the area by pinching and dragging.
class KVUDownloadMapInfoView : public ui::View {
public:
    explicit KVUDownloadMapInfoView(const ui::Rect& frame);
    std::string className() const override { return "KVUDownloadMapInfoView"; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    std::shared_ptr<ui::Label> textLabel_;
};
