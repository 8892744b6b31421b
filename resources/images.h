// The pictures of each deliverable, by id; each function lives in its deliverable's resource
// library (tb_resources_service, tb_resources_app, tb_resources_today).
#pragma once

#include "platform/gfx/resources.h"

namespace resources {

// Tallyvigil: bitmap 103 (the built-in skin, 240 x 214), icons 105 (32 x 32) and 106 (16 x 16).
gfx::ResourceTable ServiceImages();
// Tallyband: icon 128; the chart page's image buttons 148-157 (20 x 21) and 175-184 (40 x 42);
// legend swatches 159-161 (12 x 6) and 186-187 (24 x 12).
gfx::ResourceTable AppImages();
// Tallydash: icons 102 (43 x 11), 103, 107, 109, 110 (16 x 16) and 118 (12 x 11).
gfx::ResourceTable TodayImages();

}  // namespace resources
