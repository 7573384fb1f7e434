/*
 * Draws a picture or a plain rectangle, whole or partly filled. Setting a path only records it and
 * raises lookUp_; the next GetPicture asks the picture service and keeps the answer. DrawGraphic
 * calls GetPicture before it reads picture_ directly, then shifts the rectangle, fits the aspect
 * and applies the fill, in that order.
 */
#include "platform/widgets/Image.h"

#include <algorithm>

#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace platform {

void Image::OnAttached() {
    // A path given to the constructor waits until the image is attached, as the lookup needs the
    // scene's services.
    if (!picturePath_.empty() && !picture_ && GetScene().HasServices()) lookUp_ = true;
}

const Picture* Image::GetPicture() const {
    if (lookUp_) {
        // Lowered whatever the lookup returns, so a path without a picture is not asked for again
        // at each draw.
        lookUp_ = false;
        picture_ = GetServices().GetPictures().Get(picturePath_);
    }
    return picture_;
}

void Image::SetPicture(const Picture* picture) {
    // Comparing through GetPicture settles a pending lookup first; otherwise that lookup could
    // later replace the picture set here.
    if (picture == GetPicture()) return;
    picture_ = picture;
    picturePath_ = picture ? picture->path : std::string{};
    MarkDirty();
}

void Image::SetPicture(std::string_view path) {
    // Setting the same path again is skipped while its lookup is pending or has succeeded, but
    // after a failed lookup it tries once more.
    if (path == picturePath_ && (lookUp_ || picture_)) return;
    picture_ = nullptr;
    picturePath_ = std::string(path);
    lookUp_ = !picturePath_.empty() && GetScene().HasServices();
    MarkDirty();
}

void Image::SetFillAmount(float amount) {
    amount = std::clamp(amount, 0.f, 1.f);
    if (amount == fillAmount_) return;
    fillAmount_ = amount;
    MarkDirty();
}

void Image::SetFillOrigin(FillOrigin origin) {
    if (origin == fillOrigin_) return;
    fillOrigin_ = origin;
    MarkDirty();
}

void Image::SetPreserveAspect(bool preserve) {
    if (preserve == preserveAspect_) return;
    preserveAspect_ = preserve;
    MarkDirty();
}

void Image::SetSliced(bool sliced) {
    if (sliced == sliced_) return;
    sliced_ = sliced;
    MarkDirty();
}

void Image::SetNativeSize() {
    if (const Picture* picture = GetPicture()) GetNode().SetSize(picture->Size());
}

void Image::DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool /*outline*/) {
    if (const Picture* picture = GetPicture())
        picture->Ready();  // the first drawing looks it up and draws it
    Rect target = renderer.NodeRect();
    target.min += offset;
    target.max += offset;
    if (picture_ && preserveAspect_ && picture_->pixelHeight > 0 && target.Height() > 0) {
        const float pictureAspect =
            static_cast<float>(picture_->pixelWidth) / static_cast<float>(picture_->pixelHeight);
        const Vec2 size = target.Size();
        // The tighter side decides: a picture of aspect 2 in a 300 by 100 rectangle becomes 200 by
        // 100, and in a 100 by 100 one it becomes 100 by 50.
        Vec2 fitted = size.x / size.y > pictureAspect ? Vec2{size.y * pictureAspect, size.y}
                                                      : Vec2{size.x, size.x / pictureAspect};
        const Vec2 center = target.Center();
        target = {center - fitted * 0.5f, center + fitted * 0.5f};
    }
    if (fillAmount_ <= 0) return;
    if (fillAmount_ >= 1) {
        if (picture_) {
            renderer.DrawPicture(*picture_, target, color, sliced_);
        } else {
            renderer.FillRect(target, color);
        }
        return;
    }
    // A partial fill shows the part of the whole picture (sliced as usual) on the filled side.
    Rect part = target;
    const float f = fillAmount_;
    // The origin's edge stays put and the opposite one moves: at 0.25 of a width of 200, Left
    // keeps the first 50 units and Right the last 50.
    switch (fillOrigin_) {
        case FillOrigin::Left:
            part.max.x = target.min.x + target.Width() * f;
            break;
        case FillOrigin::Right:
            part.min.x = target.max.x - target.Width() * f;
            break;
        case FillOrigin::Bottom:
            part.max.y = target.min.y + target.Height() * f;
            break;
        case FillOrigin::Top:
            part.min.y = target.max.y - target.Height() * f;
            break;
    }
    if (!picture_) {
        renderer.FillRect(part, color);
        return;
    }
    renderer.DrawPicture(*picture_, target, color, sliced_, &part);
}

void TouchBlocker::DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool /*outline*/) {
    Rect r = renderer.NodeRect();
    r.min += offset;
    r.max += offset;
    renderer.FillRect(r, color);
}

}  // namespace platform
