#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/core/settings.h"

namespace vorn {

std::string SDKManager_Vorn::studio() { return Engine::Current().settings().GetString("studio", "vornstudio"); }

}  // namespace vorn
