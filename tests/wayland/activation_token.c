/* Asks the Wayland compositor for an xdg-activation token, as a launcher does before it starts a
 * program, and prints it on a line of its own. Exit status 2: the compositor offers no
 * xdg_activation_v1; 1: no connection or no token. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

/* Both are filled in by the callbacks below and start as null, which main reads as "not arrived". */
static struct xdg_activation_v1* activation;
static char* token;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  /* Version 1 is requested whatever the compositor announces, as this program needs nothing newer. */
  if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

/* Does nothing, but has to exist: libwayland aborts when an event arrives for a listener entry
   that is null. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void done(void* data, struct xdg_activation_token_v1* t, const char* value) {
  (void)data;
  (void)t;
  /* The string belongs to the event and is gone after the callback, so a copy is kept; main frees
     it. */
  token = strdup(value);
}

static const struct xdg_activation_token_v1_listener token_listener = {done};

int main(int argc, char** argv) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "activation_token: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* The registry request is only queued until now. The roundtrip sends it and waits until the
     announced globals have been dispatched, so a null activation afterwards means the interface is
     not offered. */
  wl_display_roundtrip(display);
  if (!activation) {
    fprintf(stderr, "activation_token: the compositor offers no xdg_activation_v1\n");
    return 2;
  }
  struct xdg_activation_token_v1* t = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(t, &token_listener, NULL);
  /* The app id has to be set before the commit, which is the request that makes the compositor
     answer. */
  xdg_activation_token_v1_set_app_id(t, argc > 1 ? argv[1] : "zephyra");
  xdg_activation_token_v1_commit(t);
  /* Each dispatch blocks for events; the loop ends with the token or with a lost connection. */
  while (!token && wl_display_dispatch(display) != -1) {
  }
  if (!token || !*token) {
    fprintf(stderr, "activation_token: no token\n");
    return 1;
  }
  printf("%s\n", token);
  free(token);
  xdg_activation_token_v1_destroy(t);
  xdg_activation_v1_destroy(activation);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
