#pragma once
// Stand-in artwork for the elements' image names, painted with Qt and registered by name, so
// that the offscreen pictures show every piece.
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>

#include "ui/ImageLibrary.h"
#include "ui/qt/QtImageDecoder.h"

inline void registerPainted(const std::string& name, int width, int height,
                            const std::function<void(QPainter&, QRectF)>& paint) {
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        paint(p, QRectF(0, 0, width, height));
    }
    ui::ImageLibrary::shared().registerImage(
        ui::Image(name, {float(width), float(height)}, 2, std::make_shared<ui::qt::QtImageData>(image)));
}

inline void registerDisc(const std::string& name, int size, QColor color) {
    registerPainted(name, size, size, [color](QPainter& p, QRectF r) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(color);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    });
}

inline void registerBar(const std::string& name, int width, int height, QColor color) {
    registerPainted(name, width, height, [color](QPainter& p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    });
}
