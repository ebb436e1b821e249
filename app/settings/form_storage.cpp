#include "app/settings/form_storage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/settings/settings_names.h"

namespace roomcard {
namespace {

/// The fields of a placement text such as "192,138,1175,674"; blanks and commas separate them,
/// and a run of separators counts as one.
std::vector<std::string_view> placementFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(", ", at);
        if (at == std::string_view::npos) {
            break;
        }
        const auto end = std::min(text.find_first_of(", ", at), text.size());
        fields.push_back(text.substr(at, end - at));
        at = end;
    }
    return fields;
}

/// Field `index` as a number; `fallback` when it is missing or not a decimal integer.
int placementField(const std::vector<std::string_view>& fields, std::size_t index, int fallback) {
    if (index >= fields.size()) {
        return fallback;
    }
    std::string_view digits = fields[index];
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return fallback;
    }
    return number;
}

std::string fourNumbers(int a, int b, int c, int d) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", a, b, c, d);
    return text;
}

}  // namespace

FormStorage::FormStorage(Bridge& bridge, SettingsKey& key, WindowPlacement* placement)
    : bridge_(bridge), key_(key), placement_(placement) {}

std::string FormStorage::screenSuffix() const {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "(%dx%d)", placement_->screenWidth(), placement_->screenHeight());
    return suffix;
}

std::optional<std::string> FormStorage::readText(const std::string& name) {
    auto value = key_.read(name);
    if (!value || value->type != SettingsValue::Sz) {
        return std::nullopt;
    }
    return std::move(value->data);
}

std::optional<std::int64_t> FormStorage::readNumber(const std::string& name) {
    const auto value = key_.read(name);
    return value ? value->number() : std::nullopt;
}

void FormStorage::restore() {
    if (restoreRan_) {
        return;
    }
    restoreRan_ = true;
    // A failure before the properties (the key cannot be read) is shown and leaves the restored
    // flag clear, so the end of the run writes only "FormVersion".
    bridge_.runGuarded([&] {
        const auto version = static_cast<std::int32_t>(readNumber(kFormVersionValue).value_or(0));
        if (version < 0) {
            // Stored values of a version this program does not accept are ignored, yet the
            // next save writes everything again.
            restored_ = true;
            return;
        }
        if (placement_ != nullptr) {
            restorePlacement();
        }
        restored_ = true;
        restoreProperties();
    });
}

void FormStorage::restorePlacement() {
    WindowPlacementRecord placement = placement_->current();
    const int width = placement.right - placement.left;
    const int height = placement.bottom - placement.top;
    // The window is not on the screen yet; applying the placement must not show it.
    placement.showCmd = 0;

    const std::string suffix = screenSuffix();
    auto minMax = readText(kMinMaxPosValue + suffix);
    if (!minMax) {
        minMax = readText(kMinMaxPosValue);
    }
    auto normal = readText(kNormPosValue + suffix);
    if (!normal) {
        normal = readText(kNormPosValue);
    }
    const bool haveMinMax = minMax && !minMax->empty();
    const bool haveNormal = normal && !normal->empty();
    if (haveMinMax) {
        const auto fields = placementFields(*minMax);
        placement.minX = placementField(fields, 0, 0);
        placement.minY = placementField(fields, 1, 0);
        placement.maxX = placementField(fields, 2, 0);
        placement.maxY = placementField(fields, 3, 0);
    }
    if (haveNormal) {
        const auto fields = placementFields(*normal);
        const int field1 = placementField(fields, 0, placement.left);
        const int field2 = placementField(fields, 1, placement.top);
        const int field3 = placementField(fields, 2, width);
        const int field4 = placementField(fields, 3, height);
        placement.left = field1;
        placement.top = field2;
        placement.right = placement.left + field3 - field1;
        placement.bottom = placement.top + field4 - field2;
    }
    if (haveMinMax || haveNormal) {
        const auto stored = readNumber(kPixelsPerInchValue);
        const int current = placement_->pixelsPerInch();
        // A placement taken at another pixel density would put the window at the wrong size.
        if (stored.value_or(current) == current && placement.left < placement.right) {
            placement_->apply(placement);
        }
    }

    switch (readNumber(kShowCmdValue).value_or(0)) {
        case 2:
        case 6:
        case 7:
            placement_->setShowState(StoredShowState::Minimised);
            break;
        case 3:
            placement_->setShowState(StoredShowState::Maximised);
            break;
        default:
            placement_->setShowState(StoredShowState::Normal);
            break;
    }
}

void FormStorage::restoreProperties() {
    try {
        for (const auto name : kStoredPropertyValues) {
            restoreProperty(name);
        }
    } catch (const std::exception&) {
        // A property that cannot be read ends the property restore without a message.
    }
}

void FormStorage::restoreProperty(std::string_view name) {
    CardFields& fields = bridge_.cardFields();
    if (name == kPortChoiceValue || name == kComNumberValue) {
        const auto number = readNumber(std::string(name));
        if (!number) {
            return;
        }
        const auto low32 = static_cast<std::uint32_t>(*number);
        if (name == kPortChoiceValue) {
            // The radio group's click side effect sets the port number when the index changes;
            // the stored port number, assigned next, then wins.
            bridge_.setPortChoiceIndex(static_cast<std::int32_t>(low32));
        } else {
            bridge_.setComNumber(static_cast<std::uint16_t>(low32 & 0xFFFF));
        }
        return;
    }
    const auto text = readText(std::string(name));
    if (!text) {
        return;
    }
    if (name == kCardTypeValue) {
        fields.cardTypeField.setText(*text);
    } else if (name == kHiddenAreaCodeValue) {
        fields.hiddenAreaCodeField.setText(*text);
    } else if (name == kCustomerNumberValue) {
        fields.customerNumberField.setText(*text);
    } else if (name == kAreaCodeValue) {
        fields.areaCodeField.setText(*text);
    }
}

void FormStorage::save() {
    if (saved_) {
        return;
    }
    bool wroteAny = false;
    bool wroteAll = false;
    bridge_.runGuarded([&] {
        key_.write(kFormVersionValue, SettingsValue::dword(0));
        wroteAny = true;
        if (restored_) {
            if (placement_ != nullptr) {
                savePlacement();
            }
            saveProperties();
        }
        wroteAll = true;
    });
    // Values written before a failing one are kept, as the registry keeps them.
    if (wroteAny) {
        bridge_.runGuarded([&] {
            key_.commit();
            saved_ = wroteAll;
        });
    }
}

void FormStorage::savePlacement() {
    const WindowPlacementRecord placement = placement_->current();
    const std::string suffix = screenSuffix();
    const std::string minMax = fourNumbers(placement.minX, placement.minY, placement.maxX, placement.maxY);
    const std::string normal = fourNumbers(placement.left, placement.top, placement.right, placement.bottom);
    key_.write(kShowCmdValue, SettingsValue::dword(static_cast<std::uint32_t>(placement.showCmd)));
    key_.write(kFlagsValue, SettingsValue::dword(placement.flags));
    key_.write(kPixelsPerInchValue,
               SettingsValue::dword(static_cast<std::uint32_t>(placement_->pixelsPerInch())));
    key_.write(kMinMaxPosValue + suffix, SettingsValue::sz(minMax));
    key_.write(kMinMaxPosValue, SettingsValue::sz(minMax));
    key_.write(kNormPosValue + suffix, SettingsValue::sz(normal));
    key_.write(kNormPosValue, SettingsValue::sz(normal));
}

void FormStorage::saveProperties() {
    const CardFields& fields = bridge_.cardFields();
    for (const auto value : kStoredPropertyValues) {
        const std::string name(value);
        if (value == kCardTypeValue) {
            key_.write(name, SettingsValue::sz(fields.cardTypeField.text()));
        } else if (value == kHiddenAreaCodeValue) {
            key_.write(name, SettingsValue::sz(fields.hiddenAreaCodeField.text()));
        } else if (value == kCustomerNumberValue) {
            key_.write(name, SettingsValue::sz(fields.customerNumberField.text()));
        } else if (value == kPortChoiceValue) {
            key_.write(name, SettingsValue::dword(static_cast<std::uint32_t>(bridge_.portChoiceIndex())));
        } else if (value == kComNumberValue) {
            key_.write(name, SettingsValue::dword(bridge_.comNumber()));
        } else if (value == kAreaCodeValue) {
            key_.write(name, SettingsValue::sz(fields.areaCodeField.text()));
        }
    }
}

void FormStorage::storeComNumber(SettingsKey& key, std::uint16_t number) {
    key.write(std::string(kComNumberValue), SettingsValue::dword(number));
    key.commit();
}

}  // namespace roomcard
