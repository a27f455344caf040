"""Effects called from several Python threads at once (the GIL is released
while they run) give each the bytes they give alone."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import quibrel


def test_threads_at_once_give_the_bytes_of_each_alone(photo, small_photo):
    calls = [
        lambda: quibrel.spray(photo, 7, seed=3),
        lambda: quibrel.add_color_noise(small_photo, 80),
        lambda: quibrel.pencil_drawing(small_photo),
        lambda: quibrel.apply(photo, "sharpen", "addmononoise:40", seed=11),
        lambda: quibrel.gaussian_blur(photo, 3),
        lambda: quibrel.draw_brush_strokes(small_photo, seed=5),
    ] * 2
    alone = [call() for call in calls]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda call: call(), calls))
    for a, b in zip(alone, together):
        assert np.array_equal(a, b)
