#pragma once
// A converted style argument: what a style's text became (a number, a boolean, a colour, an
// image, nil), a rectangle for frames, or a list/mapping from the file passed on as it is.
#include <cstdint>
#include <string>

#include "app/stylesheet/KVStyleNode.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

struct KVStyleObject {
    enum class Kind { Nil, Number, Color, Image, Rect, Node };

    Kind kind = Kind::Nil;
    double number = 0;
    bool isBoolean = false;  // a number made from "yes", "no", "t", ...
    ui::Color color;         // also a pattern colour
    ui::Image image;
    ui::Rect rect;
    KVStyleNode node;

    static KVStyleObject nil() { return {}; }
    static KVStyleObject fromNumber(double n) {
        KVStyleObject o;
        o.kind = Kind::Number;
        o.number = n;
        return o;
    }
    static KVStyleObject fromBool(bool b) {
        KVStyleObject o = fromNumber(b ? 1 : 0);
        o.isBoolean = true;
        return o;
    }
    static KVStyleObject fromColor(ui::Color c) {
        KVStyleObject o;
        o.kind = Kind::Color;
        o.color = std::move(c);
        return o;
    }
    static KVStyleObject fromImage(ui::Image i) {
        KVStyleObject o;
        o.kind = Kind::Image;
        o.image = std::move(i);
        return o;
    }
    static KVStyleObject fromRect(ui::Rect r) {
        KVStyleObject o;
        o.kind = Kind::Rect;
        o.rect = r;
        return o;
    }
    static KVStyleObject fromNode(KVStyleNode n) {
        KVStyleObject o;
        o.kind = Kind::Node;
        o.node = std::move(n);
        return o;
    }

    bool isNil() const { return kind == Kind::Nil; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isColor() const { return kind == Kind::Color; }
    bool isImage() const { return kind == Kind::Image; }
    bool isRect() const { return kind == Kind::Rect; }

    // A number passed by parameter type: "i", "f", "d" and "c" (a one-byte flag).
    int intValue() const { return static_cast<int>(number); }
    float floatValue() const { return static_cast<float>(number); }
    double doubleValue() const { return number; }
    bool boolValue() const { return number != 0; }

    // For tests and logs: "nil", "number(2)", "bool(YES)", "color(rgba(...))", "image(name)".
    std::string describe() const;
};
