#pragma once
// Codec of the encoded-polyline text in which the web service sends route traces: values in
// units of 1e-5 degree, latitude before longitude, each the difference to the previous point.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KVLocation;

class KVFGoogleMapsPolylineEncoder {
public:
    struct Coordinate {
        float latitude = 0;
        float longitude = 0;
    };

    // nullptr for empty text, malformed text (a character outside the alphabet, a value longer
    // than 32 bits, a value or a latitude/longitude pair cut off by the end of the text) or a
    // point outside the valid range.
    static std::shared_ptr<std::vector<std::shared_ptr<KVLocation>>> decodePolylineOfGoogleMaps(
        std::string_view text);
    // nullopt for an empty list.
    static std::optional<std::string> encodePolylineForGoogleMaps(
        const std::vector<std::shared_ptr<KVLocation>>& points);
    static bool isValidLocation(const KVLocation& point);

    // The same on plain coordinates.
    static std::optional<std::vector<Coordinate>> decodeCoordinates(std::string_view text);
    static std::optional<std::string> encodeCoordinates(const std::vector<Coordinate>& points);
    static bool isValidCoordinate(double latitude, double longitude);
};
