#pragma once
// A split calculation: one plug-in step that the split calculator runs for every new split, in
// the order the calculations were added. Calculations keep no state of their own; they read
// the calculator's ride, model and previous split and write into the new item and the model.
//
// A calculation class travels as a KVFSplitCalculationClass value (what addCalculations takes
// and what dependencyClasses answers):
//
//     calculator.addCalculations({KVFSplitCalculationClass::of<KVFElevationSplitCalculation>(),
//                                 KVFSplitCalculationClass::of<KVFGradeSplitCalculation>()});
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KVFSplitCalculator;
class KVFSplitItem;
class KVLocation;
class KVFSplitCalculationProtocol;

class KVFSplitCalculationClass {
public:
    template <class T>
    static KVFSplitCalculationClass of() {
        KVFSplitCalculationClass c;
        c.make_ = [] { return std::static_pointer_cast<KVFSplitCalculationProtocol>(std::make_shared<T>()); };
        c.isKind_ = [](const KVFSplitCalculationProtocol& p) { return dynamic_cast<const T*>(&p) != nullptr; };
        return c;
    }
    std::shared_ptr<KVFSplitCalculationProtocol> make() const { return make_(); }
    // Whether p is an instance of this class or of a class derived from it.
    bool isKindOfClass(const KVFSplitCalculationProtocol& p) const { return isKind_(p); }

private:
    std::function<std::shared_ptr<KVFSplitCalculationProtocol>()> make_;
    std::function<bool(const KVFSplitCalculationProtocol&)> isKind_;
};

class KVFSplitCalculationProtocol {
public:
    virtual ~KVFSplitCalculationProtocol() = default;

    // Fills `item` for the split ending at `newSplitLocation`; `lastLocation` is the previous
    // split point, null during the first split.
    virtual void splitCalculatorCalculateSplitItemValuesWithLastLocationNewSplitLocationForSplitItem(
        KVFSplitCalculator& calculator, const std::shared_ptr<KVLocation>& lastLocation,
        const std::shared_ptr<KVLocation>& newSplitLocation, const std::shared_ptr<KVFSplitItem>& item) = 0;

    // The calculations this one needs before it; nullopt: none.
    virtual std::optional<std::vector<KVFSplitCalculationClass>> dependencyClasses() const { return std::nullopt; }

    // Once after the last split, with every split of the run.
    virtual void splitCalculatorDidFinishCalculationWithSplitItems(
        KVFSplitCalculator& calculator, const std::vector<std::shared_ptr<KVFSplitItem>>& splitItems) {
        (void)calculator, (void)splitItems;
    }
};
