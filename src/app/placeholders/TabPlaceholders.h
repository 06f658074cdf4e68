#pragma once
// The least form of the screens the root tab controller reaches before those screens are
// built: a titled placeholder screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ViewController.h"

// A screen that shows its title in the middle (tabs whose screens are not built yet).
class TitledPlaceholderViewController : public ui::ViewController {
public:
    TitledPlaceholderViewController(std::string className, std::string title);
    std::string className() const override { return className_; }
    void viewDidLoad() override;

private:
    std::string className_;
};
