#pragma once
// The whole public surface of the shell in one include: what a game module or
// a host may use. Including only the headers one needs builds faster.

#include "vorn/core/app_info.h"
#include "vorn/core/component.h"
#include "vorn/core/component_registry.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/fs.h"
#include "vorn/core/fwd.h"
#include "vorn/core/game_object.h"
#include "vorn/core/log.h"
#include "vorn/core/math.h"
#include "vorn/core/multicast.h"
#include "vorn/core/object.h"
#include "vorn/core/ordered_map.h"
#include "vorn/core/preferences.h"
#include "vorn/core/resources.h"
#include "vorn/core/settings.h"
#include "vorn/core/task.h"
#include "vorn/core/timer.h"
#include "vorn/core/transform.h"

#include "vorn/code/code_module.h"

#include "vorn/io/web_request.h"

#include "vorn/gfx/font.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/sprite_renderer.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/gfx/texture.h"

#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/graphic.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

#include "vorn/audio/audio_clip.h"
#include "vorn/audio/audio_source.h"

#include "vorn/bundle/asset_bundle.h"

#include "vorn/tween/tween.h"

#include "vorn/services/analytics_service.h"
#include "vorn/services/event_sink.h"
#include "vorn/services/host_activity.h"

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/dynamic_asset.h"
#include "vorn/assets/path_util.h"
#include "vorn/assets/res_manager_vorn.h"

#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/delivery/base_downloader.h"
#include "vorn/delivery/base_web_request.h"
#include "vorn/delivery/delivery_records.h"
#include "vorn/delivery/download_one_file.h"
#include "vorn/delivery/simple_download.h"
#include "vorn/delivery/streaming_downloader.h"
#include "vorn/delivery/streaming_web_request.h"

#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/gamekit/messenger_vorn.h"

#include "vorn/launch/app_const.h"
#include "vorn/launch/consent_gates.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/launch_scene.h"
#include "vorn/launch/load_dll.h"
#include "vorn/launch/main_app_loading_page_vorn.h"

#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/android_helper.h"
#include "vorn/sdk/extra_tool_manager_vorn.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"

#include "vorn/common/dispatcher.h"
#include "vorn/common/loom.h"
#include "vorn/common/other_thread.h"
#include "vorn/common/sqlite.h"
#include "vorn/common/util_vorn.h"
