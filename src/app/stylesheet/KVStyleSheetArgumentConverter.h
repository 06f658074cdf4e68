#pragma once
// Turns one argument text of a style into an object, by the first rule that applies:
// pattern(image.png), "nil", $variable, image.png, 0x colour, enum name, boolean, number.
#include <set>
#include <string>

#include "app/stylesheet/KVStyleObject.h"

class KVStyleSheetArgumentProcessor;

class KVStyleSheetArgumentConverter {
public:
    explicit KVStyleSheetArgumentConverter(const KVStyleSheetArgumentProcessor* processor)
        : processor_(processor) {}

    KVStyleObject convertArgumentToObject(const std::string& text) const;
    // "(l t) name.png" or "(t l b r) name.png" or "name.png"; null image when there is none.
    ui::Image getImageForPath(const std::string& text) const;
    // A pattern colour for "pattern(x.png)" when the image exists; nil otherwise.
    KVStyleObject checkArgumentForFunctions(const std::string& text) const;

    // The name of the tall-screen variant of an image name ("a.png" -> "a-568h@2x",
    // "a@2x.png" -> "a-568h@2x").
    static std::string tallVariantName(const std::string& name);

private:
    KVStyleObject convert(const std::string& text, std::set<std::string>& visiting) const;
    ui::Image loadNamed(const std::string& name) const;

    const KVStyleSheetArgumentProcessor* processor_;  // owns this converter
};

// Decimal number in the "en_US" way ("1,234.5", "-3", ".5"); false when the text is none.
bool KVStyleSheetParseNumber(const std::string& text, double* out);
