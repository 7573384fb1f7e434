#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <SDL.h>

#include "platform/Math.h"

namespace platform {

class Scene;
class Node;
class SoftCanvas;
struct Picture;

// Gives every fully transparent pixel of an ARGB8888 surface (straight alpha) that touches a visible one the
// colour of its visible neighbours, keeping it transparent. A texture filtered on the GPU mixes the colours
// of neighbouring pixels before it blends: with the black of the empty pixels, every edge would darken.
void ColourTransparentEdges(SDL_Surface* argb);

// Makes a texture from a surface (blended, scaled smoothly; transparent edges coloured as above). On a
// software renderer the texture also keeps the surface's pixels, so that a Renderer drawing into a surface of
// its own can draw it on the CPU. Free it with DestroyTexture.
SDL_Texture* CreateTexture(SDL_Renderer* sdl, SDL_Surface* surface);
void DestroyTexture(SDL_Texture* texture);

// Draws a scene onto an SDL renderer: the canvas (layout units, y up) is scaled by `PixelScale` into the
// output's pixels. Components draw through it from their Draw call, in their node's local space.
//
// Given the surface that a software renderer draws into (the headless canvas), it draws the textures made by
// CreateTexture itself, on the CPU, which is several times faster than SDL's software renderer.
class Renderer {
  public:
    explicit Renderer(SDL_Renderer* sdl, SDL_Surface* softwareTarget = nullptr);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    SDL_Renderer* Sdl() const { return sdl_; }
    // The surface the software renderer draws into, for drawing on the CPU as above (null: through SDL
    // only). A window's surface changes with its size.
    void SetSoftwareTarget(SDL_Surface* target);
    // Sets the output size in pixels and the canvas it shows (the canvas is scaled uniformly to fill it).
    void SetViewport(int pixelWidth, int pixelHeight, Vec2 canvasSize);
    float PixelScale() const { return scale_; }
    Vec2 CanvasSize() const { return canvasSize_; }

    // Clears to `background` and draws every active node of the scene.
    void DrawScene(Scene& scene, Color background);

    // State of the node being drawn.
    const Affine& Transform() const { return transform_; }
    const Rect& NodeRect() const { return nodeRect_; }
    float Opacity() const { return opacity_; }

    // Draws the `source` part of a texture (pixels; whole texture when null) into `target` (local units).
    void DrawTexture(SDL_Texture* texture, const Rect* sourcePixels, const Rect& target, Color color);
    void FillRect(const Rect& target, Color color);
    // A picture into `target`, as nine patches when `sliced` and the picture has a border; with `clip`
    // (local units) only the part of it inside the clip (a partly filled gauge, say).
    void DrawPicture(const Picture& picture, const Rect& target, Color color, bool sliced = false,
                     const Rect* clip = nullptr);

    // Counters for benchmarks: textures drawn since the last reset.
    std::uint64_t DrawCalls() const { return drawCalls_; }

  private:
    void DrawNode(Node& node, const Rect& parentRect, const Affine& parentToCanvas, float opacity);
    struct Placement {
        SDL_FRect rect;     // pixels, before rotation
        SDL_FPoint center;  // the rotation centre, relative to the rectangle
        double angle;       // degrees, clockwise on screen
        SDL_RendererFlip flip;
    };
    bool Place(const Rect& target, Placement& out) const;

    void SetClip(const SDL_Rect* clip);

    SDL_Renderer* sdl_;
    std::unique_ptr<SoftCanvas> soft_;
    SDL_Texture* white_ = nullptr;
    float scale_ = 1;
    Vec2 canvasSize_{750, 1334};
    int pixelWidth_ = 750;
    int pixelHeight_ = 1334;
    Affine transform_;
    Rect nodeRect_;
    float opacity_ = 1;
    std::vector<SDL_Rect> clipStack_;
    std::uint64_t drawCalls_ = 0;
};

}  // namespace platform
