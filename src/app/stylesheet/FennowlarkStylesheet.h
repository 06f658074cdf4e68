#pragma once
// The application's style sheet, loaded at start-up from the resource "FennowlarkStylesheet".
#include "app/stylesheet/KVDefaultStyleSheet.h"

class FennowlarkStylesheet : public KVDefaultStyleSheet {
public:
    using KVDefaultStyleSheet::KVDefaultStyleSheet;
};
