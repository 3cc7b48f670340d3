#!/bin/sh
# dpkg-shlibdeps as CPack calls it for the .deb, leaving out the libraries of
# the hosts that load our modules: OBS Studio loads the Old Film filter and
# has libobs0 itself, and without OBS the filter is never loaded, so a user
# of the tool or the video filters is not made to install OBS's libraries.
exec dpkg-shlibdeps -xlibobs0 "$@"
