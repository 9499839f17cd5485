index page
