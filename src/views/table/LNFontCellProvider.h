// Gives the kit's font-size list its rows: LNFontRowView backgrounds holding LNFontCellView cells.
#pragma once

// Called once at start-up, before the first font-size list is made.
void installFontSizeCellProvider();
