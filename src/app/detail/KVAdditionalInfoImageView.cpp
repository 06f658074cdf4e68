#include "app/detail/KVAdditionalInfoImageView.h"

#include "framework/records/KVSession.h"
#include "ui/ImageLibrary.h"

KVAdditionalInfoImageView::KVAdditionalInfoImageView(const std::shared_ptr<KVSession>& session)
    : ui::View(ui::Rect(0, 0, kWidth, kHeight)) {
    setBackgroundColor(std::nullopt);
    for (auto* v : {&surface_, &feeling_, &weather_}) {
        *v = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kWidth, kHeight));
        (*v)->setBackgroundColor(std::nullopt);
        addSubview(*v);
    }
    showSession(session);
}

std::string KVAdditionalInfoImageView::imageName(const std::string& kind, int value) {
    return kind + (value < 0 ? std::string("_notset") : "_" + std::to_string(value)) + ".png";
}

void KVAdditionalInfoImageView::showSession(const std::shared_ptr<KVSession>& session) {
    if (!session) return;
    auto& lib = ui::ImageLibrary::shared();
    surface_->setImage(lib.image(imageName("surface", session->surface())));
    feeling_->setImage(lib.image(imageName("feeling", session->feeling())));
    weather_->setImage(lib.image(imageName("weather", session->weather())));
}
