#pragma once
// The heart-rate (sensor type 0) or cadence (type 2) cell: the module's current value, and
// while that sensor is connected a zone bar in place of the title. The grid that places the
// cell is its data source for the zone borders and for whether to show them.
#include <memory>
#include <optional>
#include <vector>

#include "app/grid/KVDataSensorZoneView.h"
#include "app/grid/KVDataValueView.h"

class KVDataSensorValueView;

class KVDataSensorValueViewDataSource {
public:
    virtual ~KVDataSensorValueViewDataSource() = default;
    virtual bool shouldSensorValueViewDisplayZones(const KVDataSensorValueView& view) = 0;
    // The zone borders for the cell's sensor type, or none.
    virtual std::optional<std::vector<float>> zonesForSensorValueView(const KVDataSensorValueView& view) = 0;
};

class KVDataSensorValueView : public KVDataValueView {
public:
    explicit KVDataSensorValueView(const platform::Value& properties);
    KVDataSensorValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter);
    std::string className() const override { return "KVDataSensorValueView"; }

    std::int32_t sensorType() const { return sensorType_; }
    void setSensorType(std::int32_t type) { sensorType_ = type; }
    const std::string& valueSelector() const { return valueSelector_; }
    KVDataSensorZoneView& sensorZoneView() { return *zoneView_; }
    std::shared_ptr<KVDataSensorValueViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<KVDataSensorValueViewDataSource> source) { dataSource_ = std::move(source); }

    void setFrames() override;
    void notifyUpdate(const platform::Notification& notification) override;

private:
    void addZoneView();

    std::string valueSelector_;
    std::int32_t sensorType_ = 0;
    std::shared_ptr<KVDataSensorZoneView> zoneView_;
    std::weak_ptr<KVDataSensorValueViewDataSource> dataSource_;
};
