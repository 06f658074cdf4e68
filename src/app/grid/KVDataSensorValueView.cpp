/*
 * Shows a live sensor reading and swaps the title for a zone bar when the data source asks for it.
 * A notification serves only as a signal here: the reading comes from the module that matches the
 * sensor type, goes to the base cell through showValue and then on to the bar.
 */
#include "app/grid/KVDataSensorValueView.h"

#include "framework/sensors/KVCadenceModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/sensors/KVSensor.h"

KVDataSensorValueView::KVDataSensorValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      valueSelector_(properties["selector"].toString()),
      sensorType_(static_cast<std::int32_t>(properties["sensorType"].toInt())) {
    addZoneView();
}

KVDataSensorValueView::KVDataSensorValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(std::move(formatter)), valueSelector_(std::move(selector)) {
    addZoneView();
}

void KVDataSensorValueView::addZoneView() {
    zoneView_ = std::make_shared<KVDataSensorZoneView>(titleLabel().frame());
    zoneView_->setHidden(true);
    addSubview(zoneView_);
    bringSubviewToFront(&overlayButton());
}

void KVDataSensorValueView::setFrames() {
    KVDataValueView::setFrames();
    // The base pass comes first because it may move the title, whose frame the bar copies.
    if (zoneView_) zoneView_->setFrame(titleLabel().frame());
}

void KVDataSensorValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    auto source = dataSource();
    // The borders have to be in place before setSensorValue below, which works out the zone from
    // them. They are asked for again as long as the bar has none.
    if (zoneView_->sensorZones().empty() && source)
        if (auto zones = source->zonesForSensorValueView(*this)) zoneView_->setSensorZones(std::move(*zones));

    // Stays empty for any other sensor type, which leaves the number as it was; a missing module
    // reads as 0.
    std::optional<float> reading;
    if (sensorType_ == KVSensor::kTypeHeartRate) {
        const auto* module = KVModuleClass::instancePointer<KVHeartrateModule>();
        reading = module ? static_cast<float>(module->currentHeartrate()) : 0;
    } else if (sensorType_ == KVSensor::kTypeCadence) {
        const auto* module = KVModuleClass::instancePointer<KVCadenceModule>();
        reading = module ? static_cast<float>(module->currentCadence()) : 0;
    }
    if (reading) showValue(*reading, false);

    const bool zones = source && source->shouldSensorValueViewDisplayZones(*this);
    // The title's hidden flag also records which of the two is showing, so nothing is touched
    // while the answer stays the same.
    if (zones && !titleLabel().isHidden()) {
        titleLabel().setHidden(true);
        zoneView_->setHidden(false);
    } else if (!zones && titleLabel().isHidden()) {
        titleLabel().setHidden(false);
        zoneView_->setHidden(true);
    }
    zoneView_->setSensorValue(reading ? *reading : valueLabel().value());
}
