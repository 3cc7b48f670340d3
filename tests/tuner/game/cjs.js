// The game bundled from a CommonJS require of the package.
const { NitrateFilm } = require('nitrate-webgl');
const { makeGame } = require('./film-game.js');

window.game = makeGame(NitrateFilm);
