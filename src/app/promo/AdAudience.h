#pragma once
// What the second advertising network asks the slot and the rich-media layer about the rider:
// the last position and the current user's age and gender. Our networks are a local stand-in,
// so none of it leaves the machine.
#include <string>
#include <utility>

namespace promo {

// Latitude and longitude of the position module's most recent location; (0, 0) without one.
std::pair<double, double> adLocation();
// Whole years from the current user's birthday ("%d"); empty without a user or a birthday.
std::string adAge();
// "M" or "F"; empty without a user or for the local user.
std::string adGender();

}  // namespace promo
