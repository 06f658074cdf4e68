#pragma once
// Storage's answer to which traces of a stored ride hold data.

struct KVSessionHasData {
    bool location = false;      // trace points
    bool heartrate = false;     // heart-rate samples
    bool speed = false;         // speed samples from the wheel sensor (source type 2)
    bool cadence = false;       // cadence samples
    bool geoimagedata = false;  // photos
};
