// The smallest SDL2 program that opens a window and presents one frame, then waits until it is
// told to end (SIGTERM becomes SDL's quit event): the floor of the window's start-up. Linked
// with SDL the usual way, it loads SDL and what SDL needs when it starts. Built with
// SOFTWARE_RENDERER, it draws as the window display does on X: SDL's software renderer into the
// window's own image (no OpenGL).
#include <SDL2/SDL.h>

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1280, 1000, 0);
#ifdef SOFTWARE_RENDERER
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
#else
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
#endif
  if (renderer == nullptr) return 1;
  SDL_SetRenderDrawColor(renderer, 0, 0, 170, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  for (SDL_Event event; SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT;) {
  }
  SDL_Quit();
  return 0;
}
