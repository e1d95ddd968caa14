#pragma once
// The product's host object: Corvanta's version, build, addresses and logo on top of the shared host.
#include "edsHost.h"

class cvHost : public edsHost
{
public:
    using edsHost::edsHost;

    // Fills the product fields; the changelog archive address comes from the options, whose default is the
    // product's own address.
    void initProductInfos() override;
};

// The embedded product logo, a PNG image.
extern const unsigned char cvLogoPng[];
extern const size_t cvLogoPngSize;
