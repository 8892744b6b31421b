// Tallyvigil's string table.
#include "resources/strings.h"

namespace resources {
namespace {

// Ids are not consecutive (106, 119 and 123 are among those absent), so FindString on a missing id
// returns an empty view. The texts are printf formats whose callers supply the values; "%%" prints
// a literal percent sign.
constexpr StringEntry kServiceStrings[] = {
    {105, "%d%%\n%d:%02d"},
    {107, "Block usage: %u %%"},
    {108, "Block usage: NO"},
    {109, "Speed: %dKbit/sec"},
    {110, "Day inclusive: %u %%"},
    {111, "Day inclusive: depleted"},
    {112, "Inclusive left: %s"},
    {113, "Inclusive depleted"},
    {114, "Day: %s/%s"},
    {115, "Week: %s/%s"},
    {116, "Session: %s/%s"},
    {117, "charge"},
    {118, "Profile:"},
    {120, "Day inclusive: none"},
    {121, "Inclusive: none"},
    {122, " "},
    {124, "Month: %s/%s"},
    {130, "Unnamed"},
    {134, "Traffic Statistics:"},
    {135, "Connect"},
    {136, "Disconnect"},
    {137, "Soft reset is requred to complete setup. Do You want to reset now?"},
};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run.
std::span<const StringEntry> ServiceStrings() { return kServiceStrings; }

}  // namespace resources
