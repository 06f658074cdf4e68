#pragma once
// Every row of the ride detail table for one ride, built once and kept in sections: details
// (speeds, elevations, calories, pace, pause), additional info, and, when the ride recorded
// anything, statistics (zone pies, elevation charts, split table). The value rows are refilled
// in the user's units by updateCellValues; nothing else changes but the removal of the grade row.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/charts/ChartsCell.h"
#include "app/detail/AdditionalInfosCell.h"
#include "app/detail/SessionDetailCell.h"

class KVSession;

class SessionDetailSection {
public:
    std::vector<std::shared_ptr<SessionDetailBaseCell>>& tableCells() { return tableCells_; }
    const std::vector<std::shared_ptr<SessionDetailBaseCell>>& tableCells() const { return tableCells_; }
    bool isExpanded() const { return isExpanded_; }
    std::size_t count() const { return tableCells_.size(); }

private:
    std::vector<std::shared_ptr<SessionDetailBaseCell>> tableCells_;
    bool isExpanded_ = true;
};

// What a row's tap runs on the detail screen.
class SessionDetailRowActions {
public:
    virtual ~SessionDetailRowActions() = default;
    virtual void heartrateCellPressed() = 0;
    virtual void cadenceCellPressed() = 0;
    virtual void gradeCellPressed() = 0;
    virtual void elevationCellPressed() = 0;
    virtual void splitTableCellPressed() = 0;
    virtual void additionalInfosCellPressed() = 0;
};

class SessionDetailTableModel {
public:
    static constexpr float kValueRowHeight = 40;
    static constexpr float kHeaderRowHeight = 30;
    static constexpr float kAdditionalInfoRowHeight = 45;
    static constexpr float kChartRowHeight = 50;
    // A pause up to this long is no pause row.
    static constexpr std::int32_t kShownPauseMs = 500;

    SessionDetailTableModel(const std::shared_ptr<KVSession>& session, std::weak_ptr<SessionDetailRowActions> controller);

    void updateCellValues();
    // Drops the grade row from the statistics section (the third) when there is one.
    void removeGradeCell();
    void heartrateTraceFinishedLoading() {}
    void cadenceTraceFinishedLoading() {}

    std::vector<SessionDetailSection>& sections() { return sections_; }
    const std::vector<SessionDetailSection>& sections() const { return sections_; }
    const std::shared_ptr<SessionDetailCell>& speedCell() const { return speedCell_; }
    const std::shared_ptr<SessionDetailCell>& maxSpeedCell() const { return maxSpeedCell_; }
    const std::shared_ptr<SessionDetailCell>& elevationCell() const { return elevationCell_; }
    const std::shared_ptr<SessionDetailCell>& elevationDownCell() const { return elevationDownCell_; }
    const std::shared_ptr<SessionDetailCell>& avgPaceCell() const { return avgPaceCell_; }
    const std::shared_ptr<ChartsCell>& heartrateChartCell() const { return heartrateChartCell_; }
    const std::shared_ptr<ChartsCell>& cadenceChartCell() const { return cadenceChartCell_; }
    const std::shared_ptr<ChartsCell>& gradeChartCell() const { return gradeChartCell_; }
    const std::shared_ptr<ChartsCell>& elevationChartCell() const { return elevationChartCell_; }
    const std::shared_ptr<ChartsCell>& splitTableCell() const { return splitTableCell_; }

    // The value texts of one measure: "%.1f" of km/h or mph, and so on.
    struct ValueText {
        std::string value, unit;
    };
    static ValueText speedText(float metresPerSecond, bool metric);
    static ValueText elevationText(std::int32_t metres, bool metric);
    static ValueText paceText(float metresPerSecond, bool metric);

private:
    void initCells();
    std::shared_ptr<SessionDetailCell> valueRow(const std::string& title, const std::string& icon) const;
    std::shared_ptr<SessionDetailBaseCell> headerRow(const std::string& key, bool withSport) const;
    std::shared_ptr<ChartsCell> chartRow(int chartType, const std::string& headline,
                                         void (SessionDetailRowActions::*action)()) const;

    std::weak_ptr<KVSession> session_;
    std::weak_ptr<SessionDetailRowActions> controller_;
    std::vector<SessionDetailSection> sections_;
    std::shared_ptr<SessionDetailCell> speedCell_, maxSpeedCell_, elevationCell_, elevationDownCell_, avgPaceCell_;
    std::shared_ptr<ChartsCell> heartrateChartCell_, cadenceChartCell_, gradeChartCell_, elevationChartCell_, splitTableCell_;
};
