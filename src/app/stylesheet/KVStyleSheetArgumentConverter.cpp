/*
 * Turns the text of a style argument into a colour, image, number, boolean or nil by trying a
 * fixed series of rules, where the first match decides. Variables are fetched from the owning
 * processor and their texts go through the same rules again, with a set of open names to stop
 * circular definitions. Image texts may carry stretch caps in front of the name and are looked up
 * in a tall-screen variant first when the screen calls for it. Number parsing is a free function
 * that also reads the caps.
 */
#include "app/stylesheet/KVStyleSheetArgumentConverter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "app/stylesheet/KVStyleSheetArgumentHelper.h"
#include "app/stylesheet/KVStyleSheetArgumentProcessor.h"
#include "app/stylesheet/KVStyleSheetArgumentValue.h"
#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"
#include "ui/ImageLibrary.h"
#include "ui/Screen.h"

namespace {

// Gives one part more than there are spaces, so neighbouring spaces produce empty parts and an
// empty text produces one empty part.
std::vector<std::string> splitAtBlanks(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

}  // namespace

// Checks the text by hand and collects the characters without grouping commas for strtod.
// "1,234.5" passes because three digits stand between comma and point, and is read as 1234.5;
// "1,23" fails at the end with a group of two. ".5" and "5." are numbers, "." is not, as it has no
// digit. On failure *out is left untouched.
bool KVStyleSheetParseNumber(const std::string& raw, double* out) {
    std::string text = KVStyleSheetTools::trim(raw);
    std::string digits;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
    bool any = false, sawPoint = false, sawComma = false;
    std::size_t groupLen = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            any = true;
            ++groupLen;
        } else if (c == ',' && !sawPoint && any) {
            // Grouping: every group after a comma has three digits.
            if (sawComma && groupLen != 3) return false;
            sawComma = true;
            groupLen = 0;
        } else if (c == '.' && !sawPoint) {
            if (sawComma && groupLen != 3) return false;
            sawPoint = true;
            digits += c;
            sawComma = false;
        } else if ((c == 'e' || c == 'E') && any) {
            // The group check is repeated at the point, the exponent and the end, since each of
            // them closes the last group.
            if (sawComma && groupLen != 3) return false;
            sawComma = false;
            digits += 'e';
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-')) digits += text[j++];
            // An exponent needs at least one digit and nothing may follow it: "1e5" is 100000,
            // "1e" and "1e5x" are refused.
            if (j >= text.size()) return false;
            for (; j < text.size(); ++j) {
                if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
                digits += text[j];
            }
            i = text.size();
            break;
        } else {
            return false;
        }
    }
    if (sawComma && groupLen != 3) return false;
    if (!any) return false;
    *out = std::strtod(digits.c_str(), nullptr);
    return true;
}

std::string KVStyleSheetArgumentConverter::tallVariantName(const std::string& name) {
    std::string n = name;
    if (n.ends_with(".png")) n.erase(n.size() - 4);
    auto at = n.find("@2x");
    // The suffix goes in front of the scale mark: "a@2x" becomes "a-568h@2x".
    if (at != std::string::npos) return n.insert(at, "-568h");
    return n + "-568h@2x";
}

ui::Image KVStyleSheetArgumentConverter::loadNamed(const std::string& name) const {
    return ui::ImageLibrary::shared().image(name);
}

ui::Image KVStyleSheetArgumentConverter::getImageForPath(const std::string& raw) const {
    std::string text = KVStyleSheetTools::trim(raw);
    std::string name = text;
    std::vector<double> caps;
    if (!text.empty() && text.front() == '(') {
        // For "(10 5) a.png" the closing bracket is at 5, the caps text is "10 5" and the name
        // "a.png". Without a closing bracket the whole text is taken as the name.
        auto close = text.find(')');
        if (close != std::string::npos) {
            std::vector<double> values;
            for (const auto& part : splitAtBlanks(text.substr(1, close - 1))) {
                double v = 0;
                // A part that is no number leaves v at 0 and still counts as a value.
                KVStyleSheetParseNumber(part, &v);
                values.push_back(v);
            }
            // Any other number of values is ignored and the image is loaded without caps.
            if (values.size() == 2 || values.size() == 4) caps = values;
            name = KVStyleSheetTools::trim(text.substr(close + 1));
        }
    }

    ui::Image image;
    // Every device here is a phone; the taller one has its own full-screen images.
    if (ui::Screen::main().bounds().height() > 480) {
        std::string variant = tallVariantName(name);
        std::string plain = variant;
        for (auto at = plain.find("@2x"); at != std::string::npos; at = plain.find("@2x"))
            plain.erase(at, 3);
        // The library prefers the "@2x" file of a plain name, which is the variant's own file.
        if (!ui::ImageLibrary::shared().pathFor(plain).empty()) image = loadNamed(plain);
    }
    if (image.isNull()) image = loadNamed(name);
    if (image.isNull()) return image;

    // Two caps are left and top in whole points, four are top, left, bottom and right edge insets.
    if (caps.size() == 2) return image.stretchable(static_cast<int>(caps[0]), static_cast<int>(caps[1]));
    if (caps.size() == 4) {
        return image.resizable({static_cast<float>(caps[0]), static_cast<float>(caps[1]),
                                static_cast<float>(caps[2]), static_cast<float>(caps[3])});
    }
    return image;
}

KVStyleObject KVStyleSheetArgumentConverter::checkArgumentForFunctions(const std::string& text) const {
    auto fn = KVStyleSheetArgumentValue::parse(text);
    if (!fn || fn->methodName != "pattern" || !fn->methodArgument.ends_with(".png")) return {};
    ui::Image image = getImageForPath(fn->methodArgument);
    if (image.isNull()) return {};
    return KVStyleObject::fromColor(ui::Color::withPattern(image));
}

KVStyleObject KVStyleSheetArgumentConverter::convertArgumentToObject(const std::string& text) const {
    std::set<std::string> visiting;
    return convert(text, visiting);
}

KVStyleObject KVStyleSheetArgumentConverter::convert(const std::string& text,
                                                     std::set<std::string>& visiting) const {
    // A pattern that does not apply or whose image is missing gives nil here, and the text goes on
    // to the rules below.
    if (KVStyleObject pattern = checkArgumentForFunctions(text); !pattern.isNil()) return pattern;
    if (text == "nil") return {};
    if (!text.empty() && text.front() == '$') {
        const KVStyleNode* raw = processor_ ? processor_->variableNamed(text) : nullptr;
        // Only texts convert; a list or mapping as a variable has no meaning as an argument.
        if (!raw || !raw->isScalar()) return {};
        // `visiting` holds the variables being resolved. With $a: $b and $b: $a, converting "$a"
        // opens $a, then $b, then meets $a again and ends as nil; without the set the recursion
        // would not stop.
        if (!visiting.insert(text).second) {
            KVStyleSheetLogger::defaultLogger().log("Style > variable " + text +
                                                    " is defined in terms of itself; using nil");
            return {};
        }
        KVStyleObject result = convert(raw->text, visiting);
        visiting.erase(text);
        return result;
    }
    // Image names are settled here: a missing image is nil and the text is not tried as an enum or
    // number.
    if (text.ends_with(".png")) {
        ui::Image image = getImageForPath(text);
        return image.isNull() ? KVStyleObject{} : KVStyleObject::fromImage(image);
    }
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return KVStyleObject::fromColor(KVStyleSheetArgumentHelper::colorFromString(text));
    // Enum names are matched with their exact case and before the booleans, so an enum called "y"
    // would win over yes. Booleans ignore case.
    if (processor_) {
        if (auto value = processor_->enumValue(text)) return KVStyleObject::fromNumber(static_cast<double>(*value));
    }
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::set<std::string> kBooleans{"t", "f", "y", "n", "true", "false", "yes", "no"};
    if (kBooleans.count(lower)) return KVStyleObject::fromBool(lower[0] == 'y' || lower[0] == 't');
    double number = 0;
    if (KVStyleSheetParseNumber(text, &number)) return KVStyleObject::fromNumber(number);
    return {};
}
