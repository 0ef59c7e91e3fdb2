#pragma once
// The promotion corner of the demo main page: the more-games button (top
// left), the scrolling banner (above the score) and a button that opens the
// full-screen promotion with its video (top right). Each view is built once
// the promotion configuration is applied and its pictures are on disk, so a
// page without a promotion server shows none of them.
namespace vorn {
class Engine;
class Transform;
}  // namespace vorn

namespace demo {

// Asks for the banner's pictures as soon as the promotion configuration is
// applied (called when the game code loads, so they are in when the page opens).
void StartPromotionDownloads(vorn::Engine& engine);

// Adds the component that builds the views under the page's canvas.
void AddPromotionViews(vorn::Transform* page);

}  // namespace demo
