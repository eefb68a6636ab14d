# Every value the program takes from its build, in one place. A release build passes
# its own values with -D; the defaults are safe: the empty feed key is refused by the
# update library, so updates stay off until a release supplies the real key.
set(VL_DEFAULT_HOST "steamframe.local" CACHE STRING "Headset host name used when the user has set none")
set(VL_UPDATE_HOST "updates.vistrel.app" CACHE STRING "Host of the HTTPS update feed")
set(VL_FEED_KEY "" CACHE STRING "Ed25519 public key of the update feed, 44 Base64 characters")
set(VL_PUBLISHER_NAME "Vistrel" CACHE STRING "Publisher name the code-signing certificate must show")
set(VL_DOWNLOAD_SITE "https://vistrel.app/download" CACHE STRING "Download site named in the updates box")
set(VL_FLATPAK_REPO_URL "https://flatpak.vistrel.app/repo/" CACHE STRING "The maker's Flatpak repository")
set(VL_FLATPAK_REPOFILE_URL "https://flatpak.vistrel.app/vistrel.flatpakrepo" CACHE STRING "Description of the maker's Flatpak repository")
set(VL_FLATHUB_REPOFILE_URL "https://dl.flathub.org/repo/flathub.flatpakrepo" CACHE STRING "Description of Flathub's repository")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
